// A small HTTP client on libcurl: one GET per call, each with a new handle.
//
// Requests follow redirects, have no time-out, speak HTTP/1.1 or HTTP/2
// (negotiated over TLS), accept only http and https (also for redirect
// targets) and always verify TLS peers against the system's certificate store.
// No "User-Agent" header is sent unless one is given.
#pragma once

#include <optional>
#include <string>

namespace rm::platform {

struct HttpGetOptions {
  std::optional<std::string> user_agent;
};

struct HttpResponse {
  enum class Failure {
    None,     // the whole body was read
    Request,  // no answer: bad address, refused protocol, connection or TLS failure, ...
    Body,     // the final answer's head arrived, then reading its body failed
  };

  Failure failure = Failure::None;
  std::string error;  // the client's error text when failure != None
  long status = 0;    // status of the final answer (after redirects); 0 without one
  std::string body;   // the body as bytes (what arrived, when reading it failed)

  bool answered() const { return failure != Failure::Request; }
  bool success_status() const { return status >= 200 && status <= 299; }
};

// Sends a GET for `url` and waits for the whole answer. The URL is used as
// given, except that bytes a URL cannot hold literally (blanks, control
// characters, non-ASCII) are percent-encoded.
HttpResponse http_get(const std::string& url, const HttpGetOptions& options = {});

}  // namespace rm::platform
