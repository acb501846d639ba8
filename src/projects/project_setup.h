// Project settings on disk: creating a project folder, saving and loading
// its projectConfig.json.
#pragma once

#include <string>

#include "main/registry.h"
#include "projects/project_settings.h"

namespace rm::projects {

inline constexpr const char* kConfigFileName = "projectConfig.json";

Outcome create_project_setup(const std::string& root_path, const std::string& project_name,
                             const ProjectSettings& settings);
Outcome save_project_config(const std::string& path, const ProjectSettings& settings);
Outcome load_project_config(const std::string& path);

// The text answered for a project name that is not a single folder name.
std::string invalid_project_name_text();

}  // namespace rm::projects
