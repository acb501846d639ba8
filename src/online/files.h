// File-system helpers of the online services: path texts, existence, folder
// creation, and whole-or-nothing writes of downloaded bytes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace rm::online {

// Path joining, single names, existence, folder creation and console lines
// are the shared ones.
using platform::console_line;
using platform::create_dir_unless_exists;
using platform::exists;
using platform::is_single_name;
using platform::join;

// Stage::Create: the temporary file could not be made; err is an errno.
using WriteFailure = platform::ReplaceFailure;

// Writes `data` as the whole content of `path`: the bytes go to a new
// temporary file in the same folder (0666 before the umask, or `mode` when
// given), which is flushed to disk and then renamed over `path`. A failure
// removes the temporary file and leaves `path` as it was. The folder is not
// created. Temporary files that ended processes left there are removed.
std::optional<WriteFailure> replace_file(const std::string& path, std::string_view data,
                                         std::optional<mode_t> mode = std::nullopt);

}  // namespace rm::online
