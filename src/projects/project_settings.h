// ProjectSettings: the settings record of a project (projectConfig.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/registry.h"

namespace rm::projects {

struct ProjectSettings {
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  float fps = 0;
  std::string background_color;
  uint32_t sample_rate = 0;
};

// The record's keys, in record order.
enum SettingsField { kName, kWidth, kHeight, kFps, kBackground, kSampleRate, kFieldCount };
inline constexpr const char* kFieldNames[kFieldCount] = {"name",  "width",           "height",
                                                         "fps",   "backgroundColor", "sampleRate"};

// Reads a record sent by the page (six required keys, other keys ignored, fps
// rounded to a 32-bit float); otherwise the refusal text ("missing field
// `fps`", "invalid type: …, expected u32", …).
std::optional<std::string> read_settings_value(const nlohmann::json& v, ProjectSettings& out);

// projectConfig.json: "{", one key a line indented by two spaces in record
// order, "}" with no newline after it. A non-finite fps is written as null.
std::string settings_pretty(const ProjectSettings& s);

// The same keys as one compact JSON object (the answer to the page).
std::string settings_compact(const ProjectSettings& s);

// Reads the text of a settings file. On failure `error` holds the JSON
// reader's description ending in " at line L column C".
std::optional<ProjectSettings> parse_settings_text(std::string_view text, std::string& error);

}  // namespace rm::projects

namespace rm {

// A ProjectSettings argument of a command.
template <>
struct ArgKind<projects::ProjectSettings> {
  static constexpr bool accepts(ArgType t) { return t == ArgType::ProjectSettings; }
  using Held = projects::ProjectSettings;
  static std::optional<std::string> read(const json* v, Held& out) { return projects::read_settings_value(*v, out); }
  static const Held& get(const Held& h) { return h; }
};

}  // namespace rm
