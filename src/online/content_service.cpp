/*
 * Turns a GET to the content service into parsed JSON or an error text, and words the status
 * errors for callers that check the status themselves.
 */
#include "online/content_service.h"

#include "online/service_config.h"
#include "platform/http_client.h"

namespace rm::online {

JsonDocument fetch_service_json(const std::string& path) {
  JsonDocument doc;
  const std::string url = service_config().content_base_url + path;
  platform::HttpGetOptions options;
  options.user_agent = kServiceUserAgent;
  platform::HttpResponse resp = platform::http_get(url, options);
  // Only a failed transfer stops here; a 404 with a JSON body still ends with `ok` set.
  if (resp.failure != platform::HttpResponse::Failure::None) {
    doc.error = resp.error;
    return doc;
  }
  try {
    doc.value = nlohmann::json::parse(resp.body);
  } catch (const nlohmann::json::exception& e) {
    // nlohmann prefixes its texts with "[json.exception.<kind>.<id>] ".
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; a text without the
    // bracket stays whole.
    if (!what.empty() && what.front() == '[') {
      size_t close = what.find("] ");
      if (close != std::string::npos) what.erase(0, close + 2);
    }
    doc.error = "error decoding response body from " + url + ": " + what;
    return doc;
  }
  // Set last, so both early returns leave `ok` false.
  doc.ok = true;
  return doc;
}

std::string status_error_text(const std::string& what, long status) {
  return what + ": the server answered with HTTP status " + std::to_string(status);
}

}  // namespace rm::online
