// The second export road: the whole job handed to the `exporter` program that
// lives beside the executable, its progress relayed to the page, and its
// cancellation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/registry.h"
#include "media/export_state.h"
#include "platform/process.h"

namespace rm::media {

// The job file in the project folder.
inline constexpr const char* kExportConfigFile = "export_config.json";

// The job description in the JSON writer's pretty form: two-space indentation,
// keys in ascending order at every level, integers with their digits, other
// numbers as the shortest decimal that reads back the same, no final line feed.
std::string export_config_text(const std::string& project_path, const std::string& export_path,
                               const std::string& reelmint_settings,
                               const json& project_dimensions, const json& clips);

// The percentage of a progress line (the line already trimmed): the text right
// after the first "PERCENT:" read as an unsigned 32-bit number (an optional
// "+", then digits only). Nothing for any other line.
std::optional<uint32_t> progress_value(std::string_view line);

// relay_export_progress, one stream event at a time: progress lines of the
// exporter's standard error become "export-progress" events and console
// lines; the termination prints the exit code.
void relay_export_progress(const platform::StreamEvent& event, AppHandle* app);

// The bodies. Each answers JSON null or the error text.
Outcome export_video(const std::string& project_path, const std::string& export_path,
                     const std::string& reelmint_settings, const json& project_dimensions,
                     const json& clips, AppHandle& app, ExportState& state);
Outcome cancel_export(ExportState& state);

}  // namespace rm::media
