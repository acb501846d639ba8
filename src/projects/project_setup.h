// Project settings on disk: creating a project folder, saving and loading
// its projectConfig.json.
#pragma once

#include <string>

#include "main/registry.h"

namespace rm::projects {

inline constexpr const char* kConfigFileName = "projectConfig.json";

Outcome create_project_setup(const std::string& root_path, const std::string& project_name,
                             const json& config);
Outcome save_project_config(const std::string& path, const json& config);
Outcome load_project_config(const std::string& path);

// The text answered for a project name that is not a single folder name.
std::string invalid_project_name_text();

}  // namespace rm::projects
