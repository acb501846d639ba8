// The page scheme (reelmint://localhost/…): the embedded page files, and the
// bridge's request form (POST /__bridge__) for calls with large arguments.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/bridge_router.h"

namespace rm::shell {

inline constexpr const char* kPageScheme = "reelmint";

// What a bridge request's body holds: its whole text, or why it is refused.
struct BodyText {
  std::string text;
  std::string refusal;  // empty when the body was taken
};

// Reads a request body (null: no body, an empty text) to its end. It is
// refused as soon as it passes `limit` bytes, when it cannot be read, and
// when its bytes are not UTF-8 text, whatever type the request declares.
BodyText read_body_text(GInputStream* body, size_t limit);

// The refusal of a body that is not UTF-8 text.
inline constexpr const char* kNotText = "Bridge call refused: its body is not UTF-8 text";

// Routes a bridge call whose arguments came as a text body (answering its
// refusal, if any): the body is the arguments' JSON text or, when `body_key`
// is not empty, the string argument of that name, the others being
// `head_json`.
void route_text_body(const BridgeRouter& router, const char* uri, std::string_view token, const std::string& command,
                     BodyText read, const std::string& body_key, const std::string& head_json, ReplyPtr reply);

// Registers the scheme on `context`. Bridge requests are taken only from
// `*view` (read when a request comes) and routed by `router`; both outlive the
// context.
void register_page_scheme(WebKitWebContext* context, WebKitWebView* const* view, const BridgeRouter& router);

}  // namespace rm::shell
