#include "shell/bridge_message.h"

#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace shell {

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto a = text.find('\n');
  if (a == std::string_view::npos) return std::nullopt;
  auto b = text.find('\n', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  BridgeMessage m;
  m.token = std::string(text.substr(0, a));
  nlohmann::json command = nlohmann::json::parse(text.substr(a + 1, b - a - 1), nullptr, false);
  if (!command.is_string()) return std::nullopt;
  m.command = command.get<std::string>();
  m.args_json = text.substr(b + 1);
  return m;
}

bool json_nesting_exceeds(std::string_view text, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

bool is_page_origin(std::string_view uri) {
  constexpr std::string_view origin = "reelmint://localhost";
  if (uri.substr(0, origin.size()) != origin) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/';
}

std::optional<std::string> asset_path_from_uri_path(std::string_view p) {
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  std::string out = platform::percent_decode(p);
  if (out.empty() || out.front() != '/' || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::optional<ByteRange> parse_range(std::string_view h, uint64_t size, bool& unsatisfiable) {
  unsatisfiable = false;
  auto trim = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  };
  h = trim(h);
  constexpr std::string_view unit = "bytes=";
  if (h.substr(0, unit.size()) != unit) return std::nullopt;
  h.remove_prefix(unit.size());
  if (h.find(',') != std::string_view::npos) return std::nullopt;  // one range only
  auto dash = h.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto a = trim(h.substr(0, dash)), b = trim(h.substr(dash + 1));
  auto num = [](std::string_view s, uint64_t& v) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
  };
  ByteRange r;
  if (a.empty()) {  // suffix: the last b bytes
    uint64_t n;
    if (!num(b, n)) return std::nullopt;
    if (n == 0 || size == 0) { unsatisfiable = true; return std::nullopt; }
    r.start = n >= size ? 0 : size - n;
    r.end = size - 1;
    return r;
  }
  if (!num(a, r.start)) return std::nullopt;
  if (b.empty()) r.end = size == 0 ? 0 : size - 1;
  else if (!num(b, r.end)) return std::nullopt;
  if (r.start >= size || r.end < r.start) { unsatisfiable = true; return std::nullopt; }
  if (r.end >= size) r.end = size - 1;
  return r;
}

}  // namespace shell
