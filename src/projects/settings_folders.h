// The settings folder, the workspace folder and the settings file.
#pragma once

#include <string>

#include "main/registry.h"

namespace rm::projects {

Outcome init_workspace_structure(const std::string& path);
Outcome init_settings_structure(const std::string& path);
Outcome read_settings_file(const std::string& path);
Outcome save_settings_file(const std::string& path, const std::string& content);
Outcome transfer_folder_content(const std::string& old_path, const std::string& new_path);

// The text answered when the two folders of a transfer are one, or one lies
// inside the other.
std::string nested_transfer_text();

}  // namespace rm::projects
