#include "online/commands.h"

#include "online/effect_cache.h"
#include "online/fonts.h"
#include "online/notifications.h"
#include "online/video_download.h"

namespace rm {

void register_online_commands(Registry& r) {
  r.bind("download_youtube_video", [](const Args& a, CallContext&) {
    return online::download_youtube_video(a.text("projectPath"), a.text("settingsFolder"), a.text("url"));
  });
  r.bind("list_fonts", [](const Args& a, CallContext&) { return online::list_fonts(a.text("fontsPath")); });
  r.bind("open_font_folder", [](const Args& a, CallContext&) { return online::open_font_folder(a.text("path")); });
  r.bind("fetch_cloud_fonts", [](const Args&, CallContext&) { return online::fetch_cloud_fonts(); });
  r.bind("download_font_file", [](const Args& a, CallContext&) {
    return online::download_font_file(a.text("url"), a.text("path"));
  });
  r.bind("check_notifications", [](const Args& a, CallContext&) {
    return online::check_notifications(a.text("settingsPath"));
  });
  r.bind("sync_video_effect", [](const Args& a, CallContext&) {
    return online::sync_video_effect(a.text("settingsFolder"), a.text("videoName"));
  });
}

}  // namespace rm
