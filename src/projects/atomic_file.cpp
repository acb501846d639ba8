#include "projects/atomic_file.h"

#include <cerrno>

#include "platform/files.h"

namespace rm::projects {

std::string next_temp_name() { return platform::temp_file_name(".tmp"); }

int write_file_atomic(const std::string& path, std::string_view data) {
  if (path.empty()) return ENOENT;
  if (path.back() == '/') return EISDIR;  // a path ending in "/" never names a file to create

  platform::ReplaceOptions options;
  options.temp_name = next_temp_name;
  options.write_through_symlink = true;  // as an in-place write would, keeping the link
  options.keep_mode = true;
  auto failure = platform::replace_file(path, data, options);
  return failure ? failure->err : 0;
}

}  // namespace rm::projects
