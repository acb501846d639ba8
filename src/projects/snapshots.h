// Project snapshots: the page's project document saved as
// main<timestamp>.project files in the project folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "main/registry.h"

namespace rm::projects {

// Most snapshots a project folder keeps; older ones are removed on save.
inline constexpr size_t kSnapshotLimit = 50000;

// Snapshot by extension: the part after the last "." is exactly "project"
// (a name whose only "." leads it has no extension).
bool is_snapshot_by_extension(std::string_view name);
// Snapshot by name: the (lossy UTF-8) name ends with ".project".
bool is_snapshot_by_suffix(std::string_view utf8_name);

Outcome save_project_data(const std::string& project_path, const std::string& data, uint64_t timestamp);
Outcome list_project_files(const std::string& project_path);
Outcome read_specific_file(const std::string& project_path, const std::string& file_name);
Outcome load_latest_project(const std::string& project_path);
Outcome load_specific_project(const std::string& project_path, const std::string& file_name);

}  // namespace rm::projects
