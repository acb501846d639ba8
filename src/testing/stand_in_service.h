// Test support for the online services: a stand-in of the maker's web service
// and of the yt-dlp release download on 127.0.0.1 with its temporary folder,
// and small file helpers. Constructing a StandIn points the online configuration
// at it; nothing in the tests reaches beyond 127.0.0.1.
#pragma once

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "online/service_config.h"
#include "online/video_download.h"
#include "testing/local_http_server.h"
#include "testing/support.h"

namespace rm::testing {

namespace fs = std::filesystem;

inline std::string testdata_dir() {
  return fs::path(__FILE__).parent_path().parent_path().string() + "/online/testdata";
}

inline std::string testdata(const std::string& name) { return read_file(testdata_dir() + "/" + name); }

// Names in a folder, sorted.
inline std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A bytes pattern standing in for a font file.
inline std::string font_bytes(size_t n = 20000) {
  std::string s = "\x00\x01\x00\x00";
  s.resize(4);
  for (size_t i = 0; s.size() < n; ++i) s.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  return s;
}

// A one-second MP4 clip made by ffmpeg (made once per test run).
inline const std::string& effect_clip_bytes() {
  static std::once_flag once;
  static std::string bytes;
  std::call_once(once, [] {
    TempDir dir;
    const std::string out = dir / "grain.mp4";
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x36:rate=10:duration=1 "
                            "-c:v mpeg4 -pix_fmt yuv420p '" + out + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the effect clip");
    bytes = read_file(out);
  });
  return bytes;
}

// Endpoints on a closed port of 127.0.0.1: what the commands of a test
// executable use when no StandIn is alive, so they never reach the real service.
inline online::ServiceConfig local_only_config() {
  return {"http://127.0.0.1:9", "http://127.0.0.1:9/yt-dlp_linux", "http://127.0.0.1:9/SHA2-256SUMS", ""};
}
inline const bool kLocalOnlyEndpoints = [] {
  online::set_test_endpoints(local_only_config());
  return true;
}();

// The stand-in service with its temporary folder.
class StandIn {
 public:
  static constexpr const char* kBinaryPath = "/releases/latest/download/yt-dlp_linux";
  static constexpr const char* kSumsPath = "/releases/latest/download/SHA2-256SUMS";

  StandIn() {
    fs::create_directories(root + "/home");
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);

    script = testdata("yt-dlp");
    server.serve(kBinaryPath, 200, script);
    serve_sums(sums_for(online::sha256_hex(script)));
    server.serve("/fonts.json", 200, testdata("fonts.json"));
    server.serve("/notifications.json", 200, testdata("notifications.json"));
    server.serve("/assets/fonts/StandIn.ttf", 200, font_bytes());
    server.serve("/assets/effects/grain_and_dust.mp4", 200, effect_clip_bytes());
    use_config();
  }

  ~StandIn() { online::set_test_endpoints(local_only_config()); }

  std::string url(const std::string& path) const { return server.base_url() + path; }

  // The configuration pointing at this stand-in; `pinned` is the pinned digest.
  void use_config(const std::string& pinned = "") {
    online::set_test_endpoints({server.base_url(), url(kBinaryPath), url(kSumsPath), pinned});
  }

  // A sums file with the given digest on the line of the download's name,
  // between lines for other files of the release.
  static std::string sums_for(const std::string& digest) {
    return std::string(64, 'a') + "  yt-dlp\n" + digest + "  yt-dlp_linux\n" + std::string(64, 'b') +
           "  yt-dlp_macos\n";
  }
  void serve_sums(const std::string& text) { server.serve(kSumsPath, 200, text); }

  // A folder under the temporary root (created, with parents).
  std::string make_dir(const std::string& rel) const {
    fs::create_directories(root + "/" + rel);
    return root + "/" + rel;
  }

  TempDir dir;  // the temporary root, removed after the server has stopped
  LocalHttpServer server;
  std::string root = dir.str();
  std::string script;  // the stand-in yt-dlp served as the release download
};

}  // namespace rm::testing
