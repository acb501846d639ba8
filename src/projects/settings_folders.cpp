#include "projects/settings_folders.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "projects/folder_mover.h"
#include "projects/fs_util.h"

namespace rm::projects {

std::string nested_transfer_text() {
  return "Cannot move a folder into itself: the new folder is the old folder, or one of them lies "
         "inside the other";
}

Outcome init_workspace_structure(const std::string& path) {
  if (int err = create_dir_unless_exists(path)) return Outcome::error(platform::os_error_text(err));
  return Outcome::null();
}

Outcome init_settings_structure(const std::string& path) {
  for (const char* name : {"effects", "transitions", "fonts", "presets"}) {
    if (int err = create_dir_unless_exists(join(path, name))) return Outcome::error(platform::os_error_text(err));
  }
  return Outcome::null();
}

Outcome read_settings_file(const std::string& path) { return text_file_answer(path, kSettingsReadLimit); }

Outcome save_settings_file(const std::string& path, const std::string& content) {
  if (auto failure = platform::replace_file(path, content, platform::edit_in_place_write()))
    return Outcome::error(platform::os_error_text(failure->err));
  return Outcome::null();
}

namespace {

std::string realpath_of(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  if (r == nullptr) return {};
  std::string out = r;
  free(r);
  return out;
}

// The absolute path with links resolved as far as the path exists; the
// missing rest is applied as written ("." skipped, ".." goes up).
std::string resolve(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) abs = join(cwd, path);
  }
  std::vector<std::string> comps = components(abs);  // comps[0] == "/"
  size_t known = comps.size();
  std::string base;
  for (; known > 0; --known) {
    std::string prefix = "/";
    for (size_t k = 1; k < known; ++k) prefix = join(prefix, comps[k]);
    base = realpath_of(prefix);
    if (!base.empty()) break;
  }
  if (base.empty()) base.assign(1, '/');
  for (size_t k = known; k < comps.size(); ++k) {
    if (comps[k] == ".") continue;
    if (comps[k] == "..") {
      size_t slash = base.rfind('/');
      base.resize(slash == 0 ? 1 : slash);
      continue;
    }
    base = join(base, comps[k]);
  }
  return base;
}

bool inside_or_same(const std::string& inner, const std::string& outer) {
  if (inner == outer || outer == "/") return true;
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

}  // namespace

Outcome transfer_folder_content(const std::string& old_path, const std::string& new_path) {
  if (!exists(old_path)) return Outcome::null();  // nothing to move

  // Moving a folder into itself (or its parent's content into a child) would
  // lose what was moved: refuse before anything is created or moved.
  std::string old_real = resolve(old_path), new_real = resolve(new_path);
  if (inside_or_same(new_real, old_real) || inside_or_same(old_real, new_real))
    return Outcome::error(nested_transfer_text());

  if (int err = create_dir_all(new_path)) return Outcome::error(platform::os_error_text(err));
  std::vector<DirEntry> entries;
  if (int err = list_dir(old_path, entries)) return Outcome::error(platform::os_error_text(err));
  for (const DirEntry& e : entries) {
    std::string from = join(old_path, e.name);
    // A link (to a folder or not) moves as the link itself, by the rename below.
    // An entry that is no link is what lstat() shows; one lstat() cannot read
    // is tried with stat().
    struct stat st;
    const bool seen = lstat_path(from, st);
    const bool link = seen && S_ISLNK(st.st_mode);
    if (!link && (seen || stat_path(from, st)) && S_ISDIR(st.st_mode)) {
      if (auto msg = move_folder_into(from, new_path))
        return Outcome::error("Error in moving the directory: " + *msg);
    } else if (rename(from.c_str(), join(new_path, e.name).c_str()) != 0) {
      return Outcome::error(platform::os_error_text(errno));
    }
  }
  return Outcome::null();
}

}  // namespace rm::projects
