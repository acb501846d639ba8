/*
 * Replaces a file through the platform's writer, using a ".part" temporary name, the caller's
 * optional mode and a full sync.
 */
#include "online/files.h"

namespace rm::online {

std::optional<WriteFailure> replace_file(const std::string& path, std::string_view data, std::optional<mode_t> mode) {
  platform::ReplaceOptions options;
  options.temp_name = [] { return platform::temp_file_name(".part"); };
  options.mode = mode;
  options.full_sync = true;
  return platform::replace_file(path, data, options);
}

}  // namespace rm::online
