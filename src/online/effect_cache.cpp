#include "online/effect_cache.h"

#include <mutex>
#include <set>

#include "online/content_service.h"
#include "online/files.h"
#include "online/service_config.h"
#include "platform/http_client.h"
#include "platform/text.h"

namespace rm::online {

namespace {

// Clip files whose fetch is running.
std::mutex in_flight_mutex;
std::set<std::string> in_flight;

// Removes the clip from `in_flight` when the fetch ends, however it ends.
struct InFlightEntry {
  std::string clip;
  ~InFlightEntry() {
    std::lock_guard<std::mutex> lock(in_flight_mutex);
    in_flight.erase(clip);
  }
};

}  // namespace

Outcome sync_video_effect(const std::string& settings_folder, const std::string& video_name) {
  if (!is_single_name(video_name))
    return Outcome::error("Invalid effect clip name: " + platform::debug_quote(video_name));
  const std::string folder = join(settings_folder, "effects");
  if (!exists(folder)) {
    if (int err = create_dir_all(folder)) return Outcome::error(platform::os_error_text(err));
  }
  const std::string clip = join(folder, video_name);
  if (exists(clip)) return Outcome::text(platform::lossy_utf8(clip));

  {
    std::lock_guard<std::mutex> lock(in_flight_mutex);
    // The clip may have been renamed into place since the check above; its
    // fetch leaves `in_flight` only after that.
    if (exists(clip)) return Outcome::text(platform::lossy_utf8(clip));
    if (!in_flight.insert(clip).second)
      return Outcome::error("Effect clip " + platform::debug_quote(video_name) + " is still being downloaded");
  }
  InFlightEntry entry{clip};

  const std::string url = service_config().content_base_url + "/assets/effects/" + video_name;
  platform::HttpResponse resp = platform::http_get(url);
  if (!resp.answered()) return Outcome::error(resp.error);
  if (!resp.success_status()) return Outcome::error(status_error_text("Failed to download effect clip", resp.status));
  if (resp.failure != platform::HttpResponse::Failure::None) return Outcome::error(resp.error);
  if (auto failure = replace_file(clip, resp.body)) return Outcome::error(platform::os_error_text(failure->err));
  return Outcome::text(platform::lossy_utf8(clip));
}

}  // namespace rm::online
