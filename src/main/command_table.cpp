#include "main/registry.h"

namespace rm {

namespace {
constexpr bool SYNC = false;
constexpr bool ASYNC = true;
using T = ArgType;
}  // namespace

const std::vector<CommandInfo>& command_table() {
  static const std::vector<CommandInfo> table = {
      {"move_file", SYNC, {{"source", T::Text}, {"destination", T::Text}}},
      {"copy_file", SYNC, {{"source", T::Text}, {"destination", T::Text}}},
      {"list_fonts", SYNC, {{"fontsPath", T::Text}}},
      {"list_assets", SYNC, {{"projectPath", T::Text}}},
      {"rename_file", SYNC, {{"oldPath", T::Text}, {"newPath", T::Text}}},
      {"delete_file", SYNC, {{"path", T::Text}}},
      {"import_asset", ASYNC, {{"projectPath", T::Text}, {"filePath", T::Text}}},
      {"get_duration", ASYNC, {{"path", T::Text}}},
      {"export_video", ASYNC,
       {{"projectPath", T::Text},
        {"exportPath", T::Text},
        {"reelmintSettings", T::Text},
        {"projectDimensions", T::Any},
        {"clips", T::Any}}},
      {"list_projects", SYNC, {{"rootPath", T::Text}}},
      {"extract_audio", ASYNC, {{"projectPath", T::Text}, {"fileName", T::Text}}},
      {"cancel_export", ASYNC, {}},
      {"delete_project", SYNC, {{"path", T::Text}}},
      {"get_image_data", ASYNC, {{"path", T::Text}}},
      {"get_video_frame", ASYNC, {{"path", T::Text}, {"timeMs", T::F64}}},
      {"get_system_gpus", ASYNC, {}},
      {"open_font_folder", SYNC, {{"path", T::Text}}},
      {"save_export_frame", ASYNC,
       {{"projectPath", T::Text}, {"frameIndex", T::U32}, {"pngBase64", T::Text}}},
      {"save_export_audio", ASYNC, {{"projectPath", T::Text}, {"wavBase64", T::Text}}},
      {"save_project_data", SYNC,
       {{"projectPath", T::Text}, {"data", T::Text}, {"timestamp", T::U64}}},
      {"get_waveform_data", ASYNC, {{"path", T::Text}, {"samples", T::U64}}},
      {"fetch_cloud_fonts", ASYNC, {}},
      {"sync_video_effect", ASYNC, {{"settingsFolder", T::Text}, {"videoName", T::Text}}},
      {"get_preview_frame", ASYNC, {{"path", T::Text}, {"timeMs", T::F64}, {"width", T::OptU32}}},
      {"list_project_files", SYNC, {{"projectPath", T::Text}}},
      {"read_specific_file", SYNC, {{"projectPath", T::Text}, {"fileName", T::Text}}},
      {"generate_thumbnail", ASYNC,
       {{"projectPath", T::Text}, {"fileName", T::Text}, {"timeSeconds", T::F64}}},
      {"read_settings_file", ASYNC, {{"path", T::Text}}},
      {"save_settings_file", ASYNC, {{"path", T::Text}, {"content", T::Text}}},
      {"download_font_file", ASYNC, {{"url", T::Text}, {"path", T::Text}}},
      {"load_latest_project", SYNC, {{"projectPath", T::Text}}},
      {"load_project_config", ASYNC, {{"path", T::Text}}},
      {"save_project_config", ASYNC, {{"path", T::Text}, {"config", T::ProjectSettings}}},
      {"check_notifications", ASYNC, {{"settingsPath", T::Text}}},
      {"create_project_setup", ASYNC,
       {{"rootPath", T::Text}, {"projectName", T::Text}, {"config", T::ProjectSettings}}},
      {"get_asset_dimensions", ASYNC, {{"path", T::Text}}},
      {"load_specific_project", SYNC, {{"projectPath", T::Text}, {"fileName", T::Text}}},
      {"download_youtube_video", ASYNC,
       {{"projectPath", T::Text}, {"settingsFolder", T::Text}, {"url", T::Text}}},
      {"assemble_exported_video", ASYNC,
       {{"projectPath", T::Text},
        {"targetPath", T::Text},
        {"fps", T::U32},
        {"duration", T::F64},
        {"width", T::U32},
        {"height", T::U32}}},
      {"init_settings_structure", ASYNC, {{"path", T::Text}}},
      {"transfer_folder_content", ASYNC, {{"oldPath", T::Text}, {"newPath", T::Text}}},
      {"init_workspace_structure", ASYNC, {{"path", T::Text}}},
  };
  return table;
}

}  // namespace rm
