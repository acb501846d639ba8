/*
 * Splits raw connection bytes into HTTP/1.x request heads in two stages. The scan runs over the
 * growing buffer until it finds the empty line that ends a head, and the parse then takes exactly
 * that slice, line by line, as string views. Both skip leading empty lines through the same
 * helper, so they agree on where the request line starts. No state is kept between calls.
 */
#include "media_server/http_request.h"

#include <charconv>
#include <cstdint>

namespace rm::media_server {
namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. Bytes from 0x80 up keep
  // their top bit and so never match.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_token_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// True when the comma-separated list `value` holds `token` (any case).
bool has_token(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    std::size_t comma = value.find(',');
    // Without a comma, substr takes the whole rest. For "keep-alive, Close" the second round
    // compares "Close" after trimming.
    if (iequals(trim_blanks(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// `i` never passes the end of `buf`, so substr cannot throw. A lone "\r" at the end stops the
// skipping, as its "\n" may still be on the way.
std::size_t skip_empty_lines(std::string_view buf) {
  std::size_t i = 0;
  for (;;) {
    if (buf.substr(i, 2) == "\r\n") {
      i += 2;
    } else if (buf.substr(i, 1) == "\n") {
      i += 1;
    } else {
      return i;
    }
  }
}

}  // namespace

HeadScan scan_head(std::string_view buf, std::size_t max_head, std::size_t* head_end) {
  // Empty lines before the request line count towards the limit too, so that
  // a client sending nothing but line ends cannot grow the buffer for ever.
  std::size_t pos = skip_empty_lines(buf);
  // Each line end is tested for an empty line right after it. In "GET / HTTP/1.1\r\n\r\n" the
  // first "\n" is at 15 and "\r\n" follows, so the head ends at 18.
  for (std::size_t nl; (nl = buf.find('\n', pos)) != std::string_view::npos; pos = nl + 1) {
    std::size_t end = 0;
    if (buf.substr(nl + 1, 1) == "\n") {
      end = nl + 2;
    } else if (buf.substr(nl + 1, 2) == "\r\n") {
      end = nl + 3;
    } else {
      continue;
    }
    // One read can bring an oversized head in complete, so the limit is checked here as well as
    // below.
    if (end > max_head) return HeadScan::too_large;
    *head_end = end;
    return HeadScan::complete;
  }
  return buf.size() > max_head ? HeadScan::too_large : HeadScan::incomplete;
}

bool parse_head(std::string_view head, HttpRequest* out) {
  head.remove_prefix(skip_empty_lines(head));
  // These views point into the caller's buffer, which must stay unchanged until the strings are
  // copied into `req`.
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    std::size_t nl = head.find('\n');
    if (nl == std::string_view::npos) return false;
    std::string_view line = head.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    head.remove_prefix(nl + 1);
    if (line.empty()) break;
    lines.push_back(line);
  }
  if (lines.empty()) return false;

  // Request line: method SP target SP HTTP/1.x
  std::string_view rl = lines.front();
  std::size_t sp1 = rl.find(' ');
  if (sp1 == std::string_view::npos) return false;
  std::size_t sp2 = rl.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || rl.find(' ', sp2 + 1) != std::string_view::npos) return false;
  std::string_view method = rl.substr(0, sp1);
  std::string_view target = rl.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = rl.substr(sp2 + 1);
  if (!is_token(method) || target.empty()) return false;
  for (char c : target) {
    auto u = static_cast<unsigned char>(c);
    // The unsigned cast matters: with a signed char, bytes from 0x80 up would be negative and
    // refused here.
    if (u <= 0x20 || u == 0x7f) return false;
  }
  if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || version[7] < '0' ||
      version[7] > '9') {
    return false;
  }

  // Filled locally, so `*out` is untouched when a later header fails.
  HttpRequest req;
  req.method = method;
  req.target = target;
  req.minor_version = version[7] - '0';
  bool close = req.minor_version == 0;  // HTTP/1.0: one request per connection
  bool has_body = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    // A blank before the colon, as in "Host : x", fails here too.
    if (!is_token(name)) return false;  // also refuses folded continuation lines
    std::string_view value = trim_blanks(line.substr(colon + 1));
    for (char c : value) {
      auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && u != '\t') || u == 0x7f) return false;
    }
    if (iequals(name, "connection")) {
      // Nothing sets `close` back to false, so "keep-alive" does not keep an HTTP/1.0 connection
      // open.
      if (has_token(value, "close")) close = true;
    } else if (iequals(name, "content-length")) {
      std::uint64_t n = 0;
      auto res = std::from_chars(value.data(), value.data() + value.size(), n);
      // from_chars stops at the first non-digit, so "12, 12" leaves `ptr` short of the end and is
      // refused; a number beyond 64 bits sets `ec`.
      if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size()) return false;
      if (n > 0) has_body = true;
    } else if (iequals(name, "transfer-encoding")) {
      has_body = true;
    }
    req.headers.push_back({std::string(name), std::string(value)});
  }
  // A request body is never read: the connection ends after the answer
  // rather than having the body taken for the next request.
  req.has_body = has_body;
  req.keep_alive = !close && !has_body;
  *out = std::move(req);
  return true;
}

}  // namespace rm::media_server
