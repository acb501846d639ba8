// The project list of a workspace folder, and project deletion.
#pragma once

#include <string>

#include "main/registry.h"

namespace rm::projects {

Outcome list_projects(const std::string& root_path);
Outcome delete_project(const std::string& path);

}  // namespace rm::projects
