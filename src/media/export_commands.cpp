/*
 * Maps call names to the media export functions, with small lambdas that pull the arguments out by
 * key.
 */
#include "media/export_commands.h"

#include "media/export_assembly.h"
#include "media/export_external.h"

namespace rm {

void register_export_commands(Registry& r) {
  r.bind("save_export_frame", [](const Args& a, CallContext&) {
    return media::save_export_frame(a.text("projectPath"), a.u32("frameIndex"), a.text("pngBase64"));
  });
  r.bind("save_export_audio", [](const Args& a, CallContext&) {
    return media::save_export_audio(a.text("projectPath"), a.text("wavBase64"));
  });
  // The lambda returns no outcome, so the reply has to travel through done, which is moved into
  // the assembly call.
  r.bind_deferred("assemble_exported_video", [](const Args& a, CallContext& ctx, Done done) {
    media::assemble_exported_video(a.text("projectPath"), a.text("targetPath"), a.u32("fps"), a.f64("duration"),
                                   a.u32("width"), a.u32("height"), ctx.app, std::move(done));
  });
  // Answers once the exporter process has started, not when the video is finished; progress
  // follows as export-progress events.
  r.bind("export_video", [](const Args& a, CallContext& ctx) {
    return media::export_video(a.text("projectPath"), a.text("exportPath"), a.text("reelmintSettings"),
                               a.any("projectDimensions"), a.any("clips"), ctx.app, ctx.state);
  });
  // Kills the process whose handle export_video stored in ctx.state; with none stored it still
  // succeeds.
  r.bind("cancel_export", [](const Args&, CallContext& ctx) { return media::cancel_export(ctx.state); });
}

}  // namespace rm
