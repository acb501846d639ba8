// Where the online services live: the maker's web service and the yt-dlp
// download with the source of its expected digest. The values are the build
// settings; only tests replace them (set_test_endpoints), to point at a
// stand-in service on 127.0.0.1.
#pragma once

#include <string>

namespace rm::online {

struct ServiceConfig {
  std::string content_base_url;     // CONTENT_SERVICE_BASE_URL (paths such as "/fonts.json" are appended)
  std::string yt_dlp_download_url;  // YT_DLP_DOWNLOAD_URL
  std::string yt_dlp_sha256_url;    // YT_DLP_SHA256_URL: a SHA-256 sums file
  std::string yt_dlp_sha256;        // YT_DLP_SHA256: pinned digest, wins when not empty
};

// The build settings.
ServiceConfig build_config();

// The configuration the commands use: the build settings unless a test
// replaced them.
ServiceConfig service_config();

// Test hook: replaces the configuration for every later command call.
void set_test_endpoints(ServiceConfig config);

}  // namespace rm::online
