#include "projects/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "platform/text.h"
#include "projects/fs_util.h"

namespace rm::projects {

namespace {

std::string copied_text(uint64_t bytes) {
  return "Successfully copied " + platform::decimal(bytes) + " bytes";
}

}  // namespace

Outcome copy_file(const std::string& source, const std::string& destination) {
  struct stat st;
  if (!stat_path(source, st)) return Outcome::error("Source file not found");
  // A copy onto the very same file would truncate it first: it already holds
  // every byte, so it is left whole.
  if (S_ISREG(st.st_mode) && same_file(st, destination))
    return Outcome::text(copied_text(static_cast<uint64_t>(st.st_size)));
  uint64_t copied = 0;
  if (int err = copy_whole_file(source, destination, copied))
    return Outcome::error("Copy failed: " + copy_error_text(err));
  return Outcome::text(copied_text(copied));
}

Outcome move_file(const std::string& source, const std::string& destination) {
  if (!exists(source)) return Outcome::error("Source file does not exist");
  if (int err = rename_no_replace(source, destination))
    return Outcome::error("Failed to transfer file: " + platform::os_error_text(err));
  return Outcome::text("File transferred successfully");
}

Outcome rename_file(const std::string& old_path, const std::string& new_path) {
  if (int err = rename_no_replace(old_path, new_path)) return Outcome::error(platform::os_error_text(err));
  return Outcome::null();
}

Outcome delete_file(const std::string& path) {
  struct stat st;
  if (!stat_path(path, st)) return Outcome::error("File path not found");
  if (!S_ISREG(st.st_mode)) return Outcome::error("The provided path is not a file");
  if (unlink(path.c_str()) != 0) return Outcome::error("Failed to delete file: " + platform::os_error_text(errno));
  return Outcome::null();
}

Outcome list_assets(const std::string& project_path) {
  const std::string folder = join(project_path, "videos");
  json names = json::array();
  std::vector<DirEntry> entries;
  if (list_dir(folder, entries) != 0) return Outcome::value(names);  // no media folder: no assets
  for (const DirEntry& e : entries) {
    // An import still being copied (or one a kill cut short) is no asset.
    if (platform::is_temp_file_name(e.name)) continue;
    struct stat st;
    if (stat_path(join(folder, e.name), st) && S_ISREG(st.st_mode)) names.push_back(platform::lossy_utf8(e.name));
  }
  return Outcome::value(names);
}

Outcome import_asset(const std::string& project_path, const std::string& file_path) {
  std::optional<std::string> name = file_name_of(file_path);
  if (!name) return Outcome::error("Invalid file name");
  const std::string destination = join(join(project_path, "videos"), *name);
  // A file picked from the media folder itself is already imported: copying
  // it onto itself would truncate it.
  struct stat st;
  if (stat_path(file_path, st) && S_ISREG(st.st_mode) && same_file(st, destination))
    return Outcome::text(platform::lossy_utf8(*name));
  uint64_t copied = 0;
  if (int err = copy_whole_file(file_path, destination, copied)) return Outcome::error(copy_error_text(err));
  return Outcome::text(platform::lossy_utf8(*name));
}

}  // namespace rm::projects
