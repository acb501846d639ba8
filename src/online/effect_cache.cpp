#include "online/effect_cache.h"

#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "online/content_service.h"
#include "online/files.h"
#include "online/own_thread.h"
#include "online/service_config.h"
#include "platform/http_client.h"
#include "platform/text.h"

namespace rm::online {

namespace {

// The fetches that run, by clip file, each with the calls waiting for it.
// Never destroyed: a fetch thread may still end while the program exits.
struct InFlight {
  std::mutex m;
  std::map<std::string, std::vector<Done>> waiting;
};

InFlight& in_flight() {
  static InFlight* s = new InFlight;
  return *s;
}

Outcome fetch_clip(const std::string& url, const std::string& clip) {
  platform::HttpResponse resp = platform::http_get(url);
  if (!resp.answered()) return Outcome::error(resp.error);
  if (!resp.success_status()) return Outcome::error(status_error_text("Failed to download effect clip", resp.status));
  if (resp.failure != platform::HttpResponse::Failure::None) return Outcome::error(resp.error);
  if (auto failure = replace_file(clip, resp.body, download_write())) return Outcome::error(platform::os_error_text(failure->err));
  return Outcome::text(platform::lossy_utf8(clip));
}

// Ends the fetch of `clip`: it leaves the in-flight list (after the clip, on
// success, is already in place) and every waiting call gets `out`.
void finish(const std::string& clip, const Outcome& out) {
  std::vector<Done> waiters;
  {
    std::lock_guard<std::mutex> lock(in_flight().m);
    auto it = in_flight().waiting.find(clip);
    if (it == in_flight().waiting.end()) return;
    waiters = std::move(it->second);
    in_flight().waiting.erase(it);
  }
  for (Done& done : waiters) done(out);
}

}  // namespace

void sync_video_effect(const std::string& settings_folder, const std::string& video_name, Done done) {
  if (!is_single_name(video_name))
    return done(Outcome::error("Invalid effect clip name: " + platform::debug_quote(video_name)));
  const std::string folder = join(settings_folder, "effects");
  if (int err = create_dir_unless_exists(folder)) return done(Outcome::error(platform::os_error_text(err)));
  const std::string clip = join(folder, video_name);
  if (exists(clip)) return done(Outcome::text(platform::lossy_utf8(clip)));

  {
    std::unique_lock<std::mutex> lock(in_flight().m);
    auto [it, first] = in_flight().waiting.try_emplace(clip);
    if (!first) {
      it->second.push_back(std::move(done));
      return;
    }
    // A fetch may have put the clip in place and left the list since the
    // check above.
    if (exists(clip)) {
      in_flight().waiting.erase(it);
      lock.unlock();
      return done(Outcome::text(platform::lossy_utf8(clip)));
    }
    it->second.push_back(std::move(done));
  }

  const std::string url = service_config().content_base_url + "/assets/effects/" + video_name;
  auto err = start_own_thread([url, clip] { finish(clip, guarded([&] { return fetch_clip(url, clip); })); });
  if (err) finish(clip, Outcome::error(*err));
}

Outcome sync_video_effect(const std::string& settings_folder, const std::string& video_name) {
  auto answer = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> result = answer->get_future();
  sync_video_effect(settings_folder, video_name, [answer](Outcome out) { answer->set_value(std::move(out)); });
  return result.get();
}

}  // namespace rm::online
