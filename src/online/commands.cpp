#include "online/commands.h"

#include "online/effect_cache.h"
#include "online/fonts.h"
#include "online/notifications.h"
#include "online/own_thread.h"
#include "online/video_download.h"

namespace rm {

// The commands that wait on the network answer later: their requests run on
// threads of their own, so no worker of the pool waits for an answer.
void register_online_commands(Registry& r) {
  r.bind_deferred("download_youtube_video", [](const Args& a, CallContext&, Done done) {
    online::download_youtube_video(a.text("projectPath"), a.text("settingsFolder"), a.text("url"), std::move(done));
  });
  r.bind("list_fonts", [](const Args& a, CallContext&) { return online::list_fonts(a.text("fontsPath")); });
  r.bind("open_font_folder", [](const Args& a, CallContext&) { return online::open_font_folder(a.text("path")); });
  r.bind_deferred("fetch_cloud_fonts", [](const Args&, CallContext&, Done done) {
    online::answer_from_own_thread([] { return online::fetch_cloud_fonts(); }, std::move(done));
  });
  r.bind_deferred("download_font_file", [](const Args& a, CallContext&, Done done) {
    online::answer_from_own_thread([url = a.text("url"), path = a.text("path")] {
      return online::download_font_file(url, path);
    }, std::move(done));
  });
  r.bind_deferred("check_notifications", [](const Args& a, CallContext&, Done done) {
    online::answer_from_own_thread([settings = a.text("settingsPath")] {
      return online::check_notifications(settings);
    }, std::move(done));
  });
  r.bind_deferred("sync_video_effect", [](const Args& a, CallContext&, Done done) {
    online::sync_video_effect(a.text("settingsFolder"), a.text("videoName"), std::move(done));
  });
}

}  // namespace rm
