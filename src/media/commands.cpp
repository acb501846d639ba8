/*
 * Connects command names to the media functions that carry them out. Functions that need nothing
 * beyond the call's arguments are bound directly; the three that need the application handle or
 * the export state are wrapped in lambdas that add it.
 */
#include "media/commands.h"

#include <memory>

#include "media/export_assembly.h"
#include "media/export_external.h"
#include "media/export_state.h"
#include "media/media_tools.h"

namespace rm {

namespace {

void bind_media(Registry& r, AppHandle& app, std::shared_ptr<ExportState> state) {
  using namespace media;

  // Probes, grabs and derived media.
  r.bind<"get_duration">(get_duration);
  r.bind<"get_asset_dimensions">(get_asset_dimensions);
  r.bind<"get_video_frame">(get_video_frame);
  r.bind<"get_preview_frame">(get_preview_frame);
  r.bind<"get_image_data">(get_image_data);
  r.bind<"generate_thumbnail">(generate_thumbnail);
  r.bind<"extract_audio">(extract_audio);
  r.bind<"get_waveform_data">(get_waveform_data);

  // Export: frames and sound from the page, the assembly, the external exporter.
  AppHandle* events = &app;
  r.bind<"save_export_frame">(save_export_frame);
  r.bind<"save_export_audio">(save_export_audio);
  r.bind<"check_export_target">(check_export_target);
  r.bind<"discard_export">(discard_export);
  // Answers through done rather than by returning, because the ffmpeg runs outlast the call.
  // events is a plain pointer, so app has to live as long as this handler can be called.
  r.bind<"assemble_exported_video">([events](const std::string& project, const std::string& target, uint32_t fps,
                                             double duration, uint32_t width, uint32_t height, Done done) {
    assemble_exported_video(project, target, fps, duration, width, height, events, std::move(done));
  });
  r.bind<"export_video">([events, state](const std::string& project, const std::string& export_path,
                                         const std::string& settings, const json& dimensions, const json& clips) {
    return export_video(project, export_path, settings, dimensions, clips, *events, *state);
  });
  // Captures the same state as export_video, which is how a cancel reaches the running exporter.
  r.bind<"cancel_export">([state] { return cancel_export(*state); });
}

}  // namespace

// The state made here lives as long as some handler still holds a copy of the shared pointer.
void register_media_commands(Registry& r, AppHandle& app) { bind_media(r, app, std::make_shared<ExportState>()); }

// The empty deleter keeps the shared pointer from deleting a state it does not own, so both
// overloads can go through bind_media.
void register_media_commands(Registry& r, AppHandle& app, ExportState& state) {
  // The caller keeps the state for as long as the registry lives.
  bind_media(r, app, std::shared_ptr<ExportState>(&state, [](ExportState*) {}));
}

}  // namespace rm
