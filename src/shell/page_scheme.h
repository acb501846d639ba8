// The page scheme (reelmint://localhost/…): the embedded page files. The
// bridge's request form for calls with large arguments is the bridge server;
// a body posted here is refused unread.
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

// The text of a request body: refused when its bytes are not UTF-8 text,
// whatever type the request declares.
BodyText text_body(std::string bytes);

// The refusal of a body that is not UTF-8 text.
inline constexpr const char* kNotText = "Bridge call refused: its body is not UTF-8 text";

// The answer of a call of the page posted to the page scheme.
inline constexpr const char* kNoBodyHere = "Bridge call refused: the page scheme reads no request body";

// Routes a bridge call whose arguments came as a text body (answering its
// refusal, if any): the body is the arguments' JSON text or, when `body_key`
// is not empty, the string argument of that name, the others being
// `head_json`.
void route_text_body(const BridgeRouter& router, const char* uri, std::string_view token, const std::string& command,
                     BodyText read, const std::string& body_key, const std::string& head_json, ReplyPtr reply);

// Registers the scheme on `context`. A bridge request is answered with a
// refusal, told apart for `*view`'s page (read when a request comes) by
// `router`; both outlive the context.
void register_page_scheme(WebKitWebContext* context, WebKitWebView* const* view, const BridgeRouter& router);

}  // namespace rm::shell
