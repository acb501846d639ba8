// Reading HTTP/1.x request heads for the media server's own small loop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "media_server/media_answer.h"

namespace rm::media_server {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  int minor_version = 1;  // HTTP/1.<minor_version>
  std::vector<Header> headers;  // in the order received, values without surrounding blanks
  bool has_body = false;   // Content-Length above 0 or a Transfer-Encoding (never read)
  bool keep_alive = true;  // the connection may carry another request after this one
};

enum class HeadScan { incomplete, complete, too_large };

// Looks for a complete request head (up to and including its empty line) at
// the start of `buf`, after any empty lines sent before it. On `complete`,
// `*head_end` is the offset just past the head. More than `max_head` bytes
// without a complete head is `too_large`.
HeadScan scan_head(std::string_view buf, std::size_t max_head, std::size_t* head_end);

// Parses a complete head as found by scan_head. False for anything that is
// not a well-formed HTTP/1.0 or HTTP/1.1 request head.
bool parse_head(std::string_view head, HttpRequest* out);

}  // namespace rm::media_server
