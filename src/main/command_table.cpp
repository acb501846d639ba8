#include "main/registry.h"

namespace rm {

namespace {
// CommandInfo::async is a plain bool, and these names keep the rows readable. dispatch_command
// runs a command whose flag is false on the calling thread and posts one whose flag is true to the
// runner.
constexpr bool SYNC = false;
constexpr bool ASYNC = true;
using T = ArgType;
}  // namespace

const std::vector<CommandInfo>& command_table() {
  // A static local is built on the first call and lives until the program ends, so references to
  // its rows stay valid meanwhile. The empty list of cancel_export gives an ArgList of size 0,
  // while assemble_exported_video fills all six slots, so a longer row needs a larger kMax first.
  // OptU32, as for width in get_preview_frame, is the one kind whose key locate lets a call leave
  // out.
  static const std::vector<CommandInfo> table = {
      {"move_file", SYNC, {{"source", T::Path}, {"destination", T::Path}}},
      {"copy_file", SYNC, {{"source", T::Path}, {"destination", T::Path}}},
      {"list_fonts", SYNC, {{"fontsPath", T::Path}}},
      {"list_assets", SYNC, {{"projectPath", T::Path}}},
      {"rename_file", SYNC, {{"oldPath", T::Path}, {"newPath", T::Path}}},
      {"delete_file", SYNC, {{"path", T::Path}}},
      {"import_asset", ASYNC, {{"projectPath", T::Path}, {"filePath", T::Path}}},
      {"get_duration", ASYNC, {{"path", T::Path}}},
      {"export_video", ASYNC,
       {{"projectPath", T::Path},
        {"exportPath", T::Path},
        {"reelmintSettings", T::Path},
        {"projectDimensions", T::Any},
        {"clips", T::Any}}},
      {"list_projects", SYNC, {{"rootPath", T::Path}}},
      {"extract_audio", ASYNC, {{"projectPath", T::Path}, {"fileName", T::Text}}},
      {"cancel_export", ASYNC, {}},
      {"delete_project", SYNC, {{"path", T::Path}}},
      {"get_image_data", ASYNC, {{"path", T::Path}}},
      {"get_video_frame", ASYNC, {{"path", T::Path}, {"timeMs", T::F64}}},
      {"get_system_gpus", ASYNC, {}},
      {"open_font_folder", SYNC, {{"path", T::Path}}},
      {"save_export_frame", ASYNC,
       {{"projectPath", T::Path}, {"frameIndex", T::U32}, {"pngBase64", T::Text}}},
      {"save_export_audio", ASYNC, {{"projectPath", T::Path}, {"wavBase64", T::Text}}},
      {"save_project_data", SYNC,
       {{"projectPath", T::Path}, {"data", T::Text}, {"timestamp", T::U64}}},
      {"get_waveform_data", ASYNC, {{"path", T::Path}, {"samples", T::U64}}},
      {"fetch_cloud_fonts", ASYNC, {}},
      {"sync_video_effect", ASYNC, {{"settingsFolder", T::Path}, {"videoName", T::Text}}},
      {"get_preview_frame", ASYNC, {{"path", T::Path}, {"timeMs", T::F64}, {"width", T::OptU32}}},
      {"list_project_files", SYNC, {{"projectPath", T::Path}}},
      {"read_specific_file", SYNC, {{"projectPath", T::Path}, {"fileName", T::Text}}},
      {"generate_thumbnail", ASYNC,
       {{"projectPath", T::Path}, {"fileName", T::Text}, {"timeSeconds", T::F64}}},
      {"read_settings_file", ASYNC, {{"path", T::Path}}},
      {"save_settings_file", ASYNC, {{"path", T::Path}, {"content", T::Text}}},
      {"download_font_file", ASYNC, {{"url", T::Text}, {"path", T::Path}}},
      {"load_latest_project", SYNC, {{"projectPath", T::Path}}},
      {"load_project_config", ASYNC, {{"path", T::Path}}},
      {"save_project_config", ASYNC, {{"path", T::Path}, {"config", T::ProjectSettings}}},
      {"check_notifications", ASYNC, {{"settingsPath", T::Path}}},
      {"create_project_setup", ASYNC,
       {{"rootPath", T::Path}, {"projectName", T::Text}, {"config", T::ProjectSettings}}},
      {"get_asset_dimensions", ASYNC, {{"path", T::Path}}},
      {"load_specific_project", SYNC, {{"projectPath", T::Path}, {"fileName", T::Text}}},
      {"download_youtube_video", ASYNC,
       {{"projectPath", T::Path}, {"settingsFolder", T::Path}, {"url", T::Text}}},
      {"assemble_exported_video", ASYNC,
       {{"projectPath", T::Path},
        {"targetPath", T::Path},
        {"fps", T::U32},
        {"duration", T::F64},
        {"width", T::U32},
        {"height", T::U32}}},
      {"init_settings_structure", ASYNC, {{"path", T::Path}}},
      {"transfer_folder_content", ASYNC, {{"oldPath", T::Path}, {"newPath", T::Path}}},
      {"init_workspace_structure", ASYNC, {{"path", T::Path}}},
  };
  return table;
}

}  // namespace rm
