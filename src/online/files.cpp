#include "online/files.h"

namespace rm::online {

namespace {
constexpr std::string_view kTempPrefix = ".reelmint-download-";
constexpr std::string_view kTempSuffix = ".part";
}  // namespace

bool is_temp_name(std::string_view name) {
  return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.substr(0, kTempPrefix.size()) == kTempPrefix &&
         name.substr(name.size() - kTempSuffix.size()) == kTempSuffix;
}

std::optional<WriteFailure> replace_file(const std::string& path, std::string_view data, std::optional<mode_t> mode) {
  platform::ReplaceOptions options;
  options.temp_name = [] { return platform::unique_name(kTempPrefix, kTempSuffix); };
  options.mode = mode;
  options.full_sync = true;
  return platform::replace_file(path, data, options);
}

}  // namespace rm::online
