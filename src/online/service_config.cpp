/*
 * Hands out the service addresses and the pinned digest: the values built in through macros, or a
 * replacement set at run time.
 */
#include "online/service_config.h"

#include <mutex>
#include <optional>

#include "build_settings.h"

namespace rm::online {

namespace {
std::mutex config_mutex;
// Guarded by config_mutex; while empty, the build settings apply.
std::optional<ServiceConfig> replaced;
}  // namespace

ServiceConfig build_config() {
  return ServiceConfig{RM_CONTENT_SERVICE_BASE_URL, RM_YT_DLP_DOWNLOAD_URL, RM_YT_DLP_SHA256_URL, RM_YT_DLP_SHA256};
}

ServiceConfig service_config() {
  std::lock_guard<std::mutex> lock(config_mutex);
  // Returned as a copy, so callers need no lock afterwards.
  return replaced ? *replaced : build_config();
}

void set_test_endpoints(ServiceConfig config) {
  std::lock_guard<std::mutex> lock(config_mutex);
  replaced = std::move(config);
}

}  // namespace rm::online
