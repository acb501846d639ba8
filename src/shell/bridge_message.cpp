/*
 * Examines text from the page without keeping state between calls: it splits a framed call,
 * measures JSON nesting, and tests or decodes URI text.
 */
#include "shell/bridge_message.h"

#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace rm::shell {

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto a = text.find('\n');
  if (a == std::string_view::npos) return std::nullopt;
  auto b = text.find('\n', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  BridgeMessage m;
  m.token = std::string(text.substr(0, a));
  // With exceptions off, a parse failure gives a discarded value, which is_string() rejects just
  // as it does a number.
  nlohmann::json command = nlohmann::json::parse(text.substr(a + 1, b - a - 1), nullptr, false);
  if (!command.is_string()) return std::nullopt;
  m.command = command.get<std::string>();
  // Everything after the second line break is arguments, further line breaks included; the view
  // lasts only as long as the caller's text.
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
  // Only the URL's own slash is dropped: `/%2Fa` decodes to `/a`, while `/a` leaves `a` and is
  // rejected.
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  std::string out = platform::percent_decode(p);
  if (out.empty() || out.front() != '/' || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace rm::shell
