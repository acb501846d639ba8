// File-system helpers of the online services: path texts, existence and
// folder creation (the platform's own).
#pragma once

#include "platform/files.h"

namespace rm::online {

// Path joining, single names, existence, folder creation, console lines and
// whole-or-nothing writes (download_write()) are the shared ones.
using platform::console_line;
using platform::create_dir_unless_exists;
using platform::exists;
using platform::is_single_name;
using platform::download_write;
using platform::join;
using platform::replace_file;

}  // namespace rm::online
