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
  using namespace online;

  r.bind<"list_fonts">(list_fonts);
  r.bind<"open_font_folder">(open_font_folder);
  r.bind<"download_youtube_video">(download_youtube_video);
  r.bind<"sync_video_effect">(
      [](const std::string& settings_folder, const std::string& video_name, Done done) {
        sync_video_effect(settings_folder, video_name, std::move(done));
      });
  r.bind<"fetch_cloud_fonts">([](Done done) { answer_from_own_thread(fetch_cloud_fonts, std::move(done)); });
  r.bind<"download_font_file">([](const std::string& url, const std::string& path, Done done) {
    answer_from_own_thread([url, path] { return download_font_file(url, path); }, std::move(done));
  });
  r.bind<"check_notifications">([](const std::string& settings_path, Done done) {
    answer_from_own_thread([settings_path] { return check_notifications(settings_path); }, std::move(done));
  });
}

}  // namespace rm
