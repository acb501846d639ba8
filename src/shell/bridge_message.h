// The text form of a page call on the bridge:
//   "<token>\n<command as a JSON string>\n<arguments as JSON>".
// The command travels as a JSON string literal, which holds no raw line
// break or NUL, so any name (with a line break, a NUL, …) arrives exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rm::shell {

struct BridgeMessage {
  std::string token;
  std::string command;
  std::string_view args_json;  // view into the message text
};

// Splits a bridge message; nothing when it is not of that form.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text);

// The deepest nesting of arrays and objects that a call's arguments may have.
inline constexpr size_t kMaxJsonDepth = 512;

// The largest call the bridge takes: bytes of its text (UTF-8). The largest
// real calls are an export frame, a PNG data URL (a 3840x2160 frame of noise
// is about 33.2 MB of PNG, 44.3 MB as Base64), and the export's sound, a
// 16-bit stereo WAV at 44,100 Hz as Base64 (235,200 bytes per second of
// sound: this limit holds 19 minutes of it).
inline constexpr size_t kMaxCallBytes = size_t{256} << 20;
inline constexpr const char* kTooLarge = "Bridge call refused: its arguments are larger than 256 MiB";
static_assert(kMaxCallBytes == 256 * 1024 * 1024, "kTooLarge names the limit");

// True when the JSON text nests arrays and objects deeper than `max_depth`.
// A plain scan of the text (strings skipped), so it holds for any depth and
// runs before anything walks the value recursively.
bool json_nesting_exceeds(std::string_view text, size_t max_depth = kMaxJsonDepth);

// True when `uri` belongs to the page origin (reelmint://localhost/...).
bool is_page_origin(std::string_view uri);

// The page origin's start URI.
inline constexpr const char* kPageUri = "reelmint://localhost/";

// The path the page posts its calls with large arguments to.
inline constexpr const char* kBridgePath = "/__bridge__";

// Decodes the path of an asset URL ("/%2Fhome%2Fa.png" -> "/home/a.png").
// Nothing when it is not an absolute path or holds a NUL byte.
std::optional<std::string> asset_path_from_uri_path(std::string_view uri_path);

}  // namespace rm::shell
