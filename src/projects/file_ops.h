// Single-file commands and the project's media folder (`videos`).
#pragma once

#include <string>

#include "main/registry.h"

namespace rm::projects {

Outcome copy_file(const std::string& source, const std::string& destination);
Outcome move_file(const std::string& source, const std::string& destination);
// Shares move_file's no-replace rename, but reports the bare system error text and answers null on
// success.
Outcome rename_file(const std::string& old_path, const std::string& new_path);
Outcome delete_file(const std::string& path);
// An absent or unreadable `videos` folder gives an empty array, not an error.
Outcome list_assets(const std::string& project_path);
Outcome import_asset(const std::string& project_path, const std::string& file_path);

}  // namespace rm::projects
