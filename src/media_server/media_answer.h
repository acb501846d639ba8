// The answer to one request of the local media server: the file named by the
// request target, whole or by byte range. No sockets here: the HTTP loop in
// media_server.cpp hands in the parsed request and sends what comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rm::media_server {

struct Header {
  std::string name;
  std::string value;
};

struct Answer {
  int status = 200;
  // Headers of the answer itself, in the order they are sent; the HTTP loop
  // adds the date, the body length and connection handling after them.
  std::vector<Header> headers;
  std::unique_ptr<char[]> body;  // `content_length` bytes, or null when not read
  std::uint64_t content_length = 0;
};

// The path a request target names: every leading "/" removed, then "%XY"
// (two hex digits) decoded to one byte while any other "%" stays as written,
// "+" left alone, and the bytes read as UTF-8 with U+FFFD for invalid
// sequences. A query part stays part of the path.
std::string request_path(std::string_view target);

// Answers a request for `target` with `headers` (in the order received).
// `port` is the port the server listens on, for the Host check. With
// `read_body` false (a HEAD request) the file is not read; the status,
// headers and length are those of the full answer.
Answer answer_request(std::string_view target, const std::vector<Header>& headers,
                      std::uint16_t port, bool read_body);

}  // namespace rm::media_server
