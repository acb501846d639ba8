// The bridge's request form for calls with large arguments: an HTTP server on
// a loopback port of its own, reached by the page with `fetch` (POST
// /__bridge__). The request body is then read by the engine's network
// process, which reads every kind of body (a string, a Blob, a File, a form),
// and reaches the host as plain bytes; a body sent to the page scheme instead
// is read by the host's own process, where the engine cannot read a Blob or
// a File at all (it ends the process), and nothing tells the host beforehand
// what a body holds.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/bridge_router.h"

namespace rm::shell {

// Starts the server on a free port of 127.0.0.1 (main thread). Requests are
// taken only from the page origin of `*view` (read when a request comes) and
// routed by `router`; both outlive the server. Returns the absolute URL the
// page posts to, or an empty text when no port could be opened.
std::string start_bridge_server(WebKitWebView* const* view, const BridgeRouter& router);

}  // namespace rm::shell
