// The command table: every command the page may call, described once (name,
// sync or async, argument keys and kinds in the order the body takes them).
// It is a constant so that bindings are checked against it as they compile.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace rm {

// Path is a text that names a file or folder: besides being a string it must
// be free of NUL bytes (no file name can hold one, and the C calls that take
// it would act on the part before it). ProjectSettings is read by the projects
// module (projects/project_settings.h).
enum class ArgType { Text, Path, U32, U64, F64, OptU32, Any, ProjectSettings };

struct ArgSpec {
  const char* key = nullptr;
  ArgType type = ArgType::Any;
};

// A command's arguments, in order (at most six).
class ArgList {
 public:
  static constexpr size_t kMax = 6;
  constexpr ArgList() = default;
  constexpr ArgList(std::initializer_list<ArgSpec> list) {
    for (const ArgSpec& a : list) items_[n_++] = a;  // more than kMax does not compile
  }
  constexpr const ArgSpec* begin() const { return items_; }
  constexpr const ArgSpec* end() const { return items_ + n_; }
  constexpr size_t size() const { return n_; }
  constexpr const ArgSpec& operator[](size_t i) const { return items_[i]; }

 private:
  ArgSpec items_[kMax]{};
  size_t n_ = 0;
};

struct CommandInfo {
  const char* name;
  bool async;
  ArgList args;
};

namespace table_detail {
using enum ArgType;
constexpr bool SYNC = false;
constexpr bool ASYNC = true;

inline constexpr CommandInfo kTable[] = {
    {"move_file", SYNC, {{"source", Path}, {"destination", Path}}},
    {"copy_file", SYNC, {{"source", Path}, {"destination", Path}}},
    {"list_fonts", SYNC, {{"fontsPath", Path}}},
    {"list_assets", SYNC, {{"projectPath", Path}}},
    {"rename_file", SYNC, {{"oldPath", Path}, {"newPath", Path}}},
    {"delete_file", SYNC, {{"path", Path}}},
    {"import_asset", ASYNC, {{"projectPath", Path}, {"filePath", Path}}},
    {"get_duration", ASYNC, {{"path", Path}}},
    {"export_video", ASYNC,
     {{"projectPath", Path},
      {"exportPath", Path},
      {"reelmintSettings", Path},
      {"projectDimensions", Any},
      {"clips", Any}}},
    {"list_projects", SYNC, {{"rootPath", Path}}},
    {"extract_audio", ASYNC, {{"projectPath", Path}, {"fileName", Text}}},
    {"cancel_export", ASYNC, {}},
    {"delete_project", SYNC, {{"path", Path}}},
    {"get_image_data", ASYNC, {{"path", Path}}},
    {"get_video_frame", ASYNC, {{"path", Path}, {"timeMs", F64}}},
    {"get_system_gpus", ASYNC, {}},
    {"open_font_folder", SYNC, {{"path", Path}}},
    {"save_export_frame", ASYNC,
     {{"projectPath", Path}, {"frameIndex", U32}, {"pngBase64", Text}}},
    {"save_export_audio", ASYNC, {{"projectPath", Path}, {"wavBase64", Text}}},
    {"check_export_target", ASYNC, {{"targetPath", Path}}},
    {"discard_export", ASYNC, {{"projectPath", Path}}},
    {"save_project_data", SYNC,
     {{"projectPath", Path}, {"data", Text}, {"timestamp", U64}}},
    {"get_waveform_data", ASYNC, {{"path", Path}, {"samples", U64}}},
    {"fetch_cloud_fonts", ASYNC, {}},
    {"sync_video_effect", ASYNC, {{"settingsFolder", Path}, {"videoName", Text}}},
    {"get_preview_frame", ASYNC, {{"path", Path}, {"timeMs", F64}, {"width", OptU32}}},
    {"list_project_files", SYNC, {{"projectPath", Path}}},
    {"read_specific_file", SYNC, {{"projectPath", Path}, {"fileName", Text}}},
    {"generate_thumbnail", ASYNC,
     {{"projectPath", Path}, {"fileName", Text}, {"timeSeconds", F64}}},
    {"read_settings_file", ASYNC, {{"path", Path}}},
    {"save_settings_file", ASYNC, {{"path", Path}, {"content", Text}}},
    {"download_font_file", ASYNC, {{"url", Text}, {"path", Path}}},
    {"load_latest_project", SYNC, {{"projectPath", Path}}},
    {"load_project_config", ASYNC, {{"path", Path}}},
    {"save_project_config", ASYNC, {{"path", Path}, {"config", ProjectSettings}}},
    {"check_notifications", ASYNC, {{"settingsPath", Path}}},
    {"create_project_setup", ASYNC,
     {{"rootPath", Path}, {"projectName", Text}, {"config", ProjectSettings}}},
    {"get_asset_dimensions", ASYNC, {{"path", Path}}},
    {"load_specific_project", SYNC, {{"projectPath", Path}, {"fileName", Text}}},
    {"download_youtube_video", ASYNC,
     {{"projectPath", Path}, {"settingsFolder", Path}, {"url", Text}}},
    {"assemble_exported_video", ASYNC,
     {{"projectPath", Path},
      {"targetPath", Path},
      {"fps", U32},
      {"duration", F64},
      {"width", U32},
      {"height", U32}}},
    {"init_settings_structure", ASYNC, {{"path", Path}}},
    {"transfer_folder_content", ASYNC, {{"oldPath", Path}, {"newPath", Path}}},
    {"init_workspace_structure", ASYNC, {{"path", Path}}},
};
}  // namespace table_detail

inline constexpr const auto& kCommandTable = table_detail::kTable;

// The 44 commands of the back end.
constexpr std::span<const CommandInfo> command_table() { return kCommandTable; }

// The entry of `name`, or nullptr.
constexpr const CommandInfo* find_command(std::string_view name) {
  for (const CommandInfo& c : kCommandTable)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace rm
