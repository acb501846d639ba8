// The answer to one request of the local media server: the file named by the
// request target, whole or by byte range. No sockets here: the HTTP loop in
// media_server.cpp hands in the parsed request and sends what comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/owned_fd.h"

namespace rm::media_server {

struct Header {
  std::string name;
  std::string value;
};

using platform::OwnedFd;

struct Answer {
  int status = 200;
  // Headers of the answer itself, in the order they are sent; the HTTP loop
  // adds the date, the body length and connection handling after them.
  std::vector<Header> headers;
  std::uint64_t content_length = 0;
  // The body: a fixed text, or `content_length` bytes of `file` from
  // `file_offset` on. The file is sent straight from the page cache by the
  // HTTP loop rather than copied through a buffer of ours.
  std::string_view text;
  OwnedFd file;
  std::uint64_t file_offset = 0;
};

// True when `a` and `b` are equal with ASCII letters compared without case
// (header names and values).
bool iequals(std::string_view a, std::string_view b);

// An answer with a fixed text body of type "text/plain; charset=UTF-8"
// (`text` must outlive the answer).
Answer text_answer(int status, std::string_view text);

// The path a request target names: every leading "/" removed, then "%XY"
// (two hex digits) decoded to one byte while any other "%" stays as written,
// "+" left alone, and the bytes read as UTF-8 with U+FFFD for invalid
// sequences. A query part stays part of the path.
std::string request_path(std::string_view target);

// Answers a request for `target` with `headers` (in the order received).
// `port` is the port the server listens on, for the Host check. A file
// answer holds the file open, with its size taken at opening; the file's
// bytes are read only when the HTTP loop sends them.
Answer answer_request(std::string_view target, const std::vector<Header>& headers,
                      std::uint16_t port);

}  // namespace rm::media_server
