// ProjectSettings: the settings record of a project (projectConfig.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rm::projects {

struct ProjectSettings {
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  float fps = 0;
  std::string background_color;
  uint32_t sample_rate = 0;
};

// From the record the registry has already checked (Args::any("config")).
ProjectSettings settings_from_checked_json(const nlohmann::json& rec);

// projectConfig.json: "{", one key a line indented by two spaces in record
// order, "}" with no newline after it. A non-finite fps is written as null.
std::string settings_pretty(const ProjectSettings& s);

// The same keys as one compact JSON object (the answer to the page).
std::string settings_compact(const ProjectSettings& s);

// Reads the text of a settings file. On failure `error` holds the JSON
// reader's description ending in " at line L column C".
std::optional<ProjectSettings> parse_settings_text(std::string_view text, std::string& error);

}  // namespace rm::projects
