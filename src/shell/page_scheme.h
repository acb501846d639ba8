// The page scheme (reelmint://localhost/…): the embedded page files, and the
// bridge's request form (POST /__bridge__) for calls with large arguments.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/bridge_router.h"

namespace shell {

inline constexpr const char* kPageScheme = "reelmint";

// Registers the scheme on `context`. Bridge requests are taken only from
// `*view` (read when a request comes) and routed by `router`; both outlive the
// context.
void register_page_scheme(WebKitWebContext* context, WebKitWebView* const* view, const BridgeRouter& router);

}  // namespace shell
