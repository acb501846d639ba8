// Requests to the maker's web service.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace rm::online {

// The "User-Agent" sent with the two JSON documents (and nothing else).
inline constexpr const char* kServiceUserAgent = "ReelMint-App";

struct JsonDocument {
  bool ok = false;
  nlohmann::json value;  // when ok
  std::string error;     // the HTTP client's error text otherwise
};

// GETs the service's base URL followed by `path` with the service
// "User-Agent" and reads the body as JSON of any shape, whatever the status.
JsonDocument fetch_service_json(const std::string& path);

// The text of a download answered with a status outside 200 to 299.
std::string status_error_text(const std::string& what, long status);

}  // namespace rm::online
