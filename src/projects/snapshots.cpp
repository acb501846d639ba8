#include "projects/snapshots.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "projects/fs_util.h"

namespace rm::projects {

bool is_snapshot_by_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "project";
}

bool is_snapshot_by_suffix(std::string_view utf8_name) {
  constexpr std::string_view suffix = ".project";
  return utf8_name.size() >= suffix.size() && utf8_name.substr(utf8_name.size() - suffix.size()) == suffix;
}

namespace {

// The names of the folder's entries recognised by extension, not sorted.
// The names live in one buffer: a folder may hold 50,000 of them, and the
// listing runs on every save.
struct SnapshotNames {
  std::string buffer;
  std::vector<std::pair<size_t, size_t>> spans;  // offset and length in `buffer`
  std::vector<std::string_view> views() const {
    std::vector<std::string_view> out;
    out.reserve(spans.size());
    for (auto [off, len] : spans) out.emplace_back(buffer.data() + off, len);
    return out;
  }
};

int snapshot_names(const std::string& folder, SnapshotNames& names) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return errno;
  while (struct dirent* e = readdir(d)) {  // an entry that cannot be read ends the listing
    std::string_view n = e->d_name;
    if (!is_snapshot_by_extension(n)) continue;
    names.spans.emplace_back(names.buffer.size(), n.size());
    names.buffer.append(n);
  }
  closedir(d);
  return 0;
}

// Answers the file's text, or the failure to read it as text.
Outcome read_text_outcome(const std::string& path) { return text_file_answer(path, kSnapshotReadLimit); }

}  // namespace

Outcome save_project_data(const std::string& project_path, const std::string& data, uint64_t timestamp) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, timestamp);
  const std::string name = "main" + std::string(digits, r.ptr) + ".project";
  if (auto failure = platform::replace_file(join(project_path, name), data, platform::edit_in_place_write()))
    return Outcome::error(platform::os_error_text(failure->err));

  SnapshotNames found;
  if (int err = snapshot_names(project_path, found)) return Outcome::error(platform::os_error_text(err));
  if (found.spans.size() > kSnapshotLimit) {
    // The names in one folder sort as their full paths do; only the oldest
    // (count - limit) are needed, in ascending order.
    std::vector<std::string_view> names = found.views();
    auto excess = static_cast<std::ptrdiff_t>(names.size() - kSnapshotLimit);
    std::nth_element(names.begin(), names.begin() + (excess - 1), names.end());
    std::sort(names.begin(), names.begin() + excess);
    for (std::ptrdiff_t k = 0; k < excess; ++k) unlink(join(project_path, names[k]).c_str());  // failures ignored
  }
  return Outcome::null();
}

Outcome list_project_files(const std::string& project_path) {
  std::vector<DirEntry> entries;
  if (int err = list_dir(project_path, entries)) return Outcome::error(platform::os_error_text(err));
  std::vector<std::string> names;
  for (const DirEntry& e : entries) {
    std::string n = platform::lossy_utf8(e.name);
    if (is_snapshot_by_suffix(n)) names.push_back(std::move(n));
  }
  std::sort(names.begin(), names.end());
  return Outcome::value(json(names));
}

Outcome read_specific_file(const std::string& project_path, const std::string& file_name) {
  if (has_nul(file_name)) return Outcome::error(nul_path_refusal());
  if (!is_single_name(file_name)) return Outcome::error(platform::os_error_text(ENOENT));
  return read_text_outcome(join(project_path, file_name));
}

Outcome load_latest_project(const std::string& project_path) {
  SnapshotNames found;
  if (int err = snapshot_names(project_path, found)) return Outcome::error(platform::os_error_text(err));
  if (found.spans.empty()) return Outcome::error("No project file found");
  std::vector<std::string_view> names = found.views();
  return read_text_outcome(join(project_path, *std::max_element(names.begin(), names.end())));
}

Outcome load_specific_project(const std::string& project_path, const std::string& file_name) {
  if (has_nul(file_name)) return Outcome::error(nul_path_refusal());
  const std::string path = join(project_path, file_name);
  if (!is_single_name(file_name) || !exists(path)) return Outcome::error("File not found: " + file_name);
  return read_text_outcome(path);
}

}  // namespace rm::projects
