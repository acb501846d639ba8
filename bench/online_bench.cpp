// Online services: the effect clip cache's fast path (asked on every drawn
// frame), the font listing, and HTTP downloads from a local server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "online/effect_cache.h"
#include "online/fonts.h"
#include "platform/http_client.h"
#include "testing/local_http_server.h"
#include "testing/support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each round times one batch of per_round calls and stores the batch's mean, so the clock's own
// cost is spread over the batch; the result is the median of those means, in microseconds. Both
// counts must be at least 1. With 21 rounds the sorted element 10 is the true middle; an even
// count would give the upper of the two middle ones.
template <typename F>
double median_us(int rounds, int per_round, F&& f) {
  std::vector<double> v;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    for (int i = 0; i < per_round; ++i) f();
    v.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / per_round);
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const rm::testing::TempDir tmp;
  const std::string settings = tmp.str();
  // An empty file under the requested name is enough for the "clip present" case measured below.
  fs::create_directories(settings + "/effects");
  { FILE* f = std::fopen((settings + "/effects/grain_and_dust.mp4").c_str(), "wb"); std::fclose(f); }
  fs::create_directories(settings + "/fonts");
  for (int i = 0; i < 300; ++i) {
    // The indices 0 to 299 split evenly into 100 .ttf, 100 .OTF and 100 .woff2 names, which is
    // where the 200 fonts in the printed label come from. The upper-case .OTF puts mixed case into
    // the listing.
    const std::string name = settings + "/fonts/Font" + std::to_string(i) + (i % 3 == 0 ? ".ttf" : i % 3 == 1 ? ".OTF" : ".woff2");
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fclose(f);
  }

  const rm::json args = {{"settingsFolder", settings}, {"videoName", "grain_and_dust.mp4"}};
  // The same request is timed as a plain call and then by command name, so the gap between the two
  // medians is the cost of dispatch.
  double direct = median_us(21, 2000, [&] { rm::online::sync_video_effect(settings, "grain_and_dust.mp4"); });
  double dispatched = median_us(21, 2000, [&] { rm::testing::call("sync_video_effect", args); });
  std::printf("sync_video_effect, clip present, body only: median %.2f us/call\n", direct);
  std::printf("sync_video_effect, clip present, through dispatch (worker pool): median %.2f us/call\n", dispatched);

  double fonts = median_us(21, 50, [&] { rm::online::list_fonts(settings + "/fonts"); });
  std::printf("list_fonts, 300 entries (200 fonts): median %.1f us/call\n", fonts);

  rm::testing::LocalHttpServer server;
  server.serve("/small.json", 200, "{\"messages\":[]}");
  // 16 << 20 is 16,777,216 bytes, the 16 MiB that the throughput figure below divides by.
  server.serve("/big.bin", 200, std::string(16 << 20, 'x'));
  double small = median_us(21, 20, [&] { rm::platform::http_get(server.base_url() + "/small.json"); });
  // One transfer is long enough to time alone, so a round is a single request.
  double big = median_us(11, 1, [&] { rm::platform::http_get(server.base_url() + "/big.bin"); });
  std::printf("http_get, small JSON from 127.0.0.1 (new handle each): median %.0f us/request\n", small);
  // The median is in microseconds: 8000 would print as 8.0 ms and, being 0.008 s, as 2000 MiB/s.
  std::printf("http_get, 16 MiB from 127.0.0.1: median %.1f ms (%.0f MiB/s)\n", big / 1000, 16.0 / (big / 1e6));

  return 0;
}
