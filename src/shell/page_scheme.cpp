#include "shell/page_scheme.h"

#include <string>
#include <string_view>

#include "manifest/embedded_files.h"
#include "shell/bridge_message.h"
#include "shell/scheme_response.h"

namespace rm::shell {

namespace {

// True when `s` is UTF-8 text; a NUL character (which a string argument may
// hold) counts as text.
bool is_utf8(std::string_view s) {
  const gchar* p = s.data();
  const gchar* stop = p + s.size();
  while (p < stop) {
    const gchar* end = nullptr;
    if (g_utf8_validate_len(p, static_cast<gsize>(stop - p), &end)) return true;
    if (*end != '\0') return false;
    p = end + 1;
  }
  return true;
}

struct Scheme {
  WebKitWebView* const* view;
  const BridgeRouter* router;
};

// The page's bridge posts its bodies to the bridge server, never here: a body
// sent to this scheme is read by this process, where the engine cannot read
// a Blob or a File (asking for one ends the process), and nothing tells what
// a body holds before it is asked for. So no body is read here at all.
void bridge_request(const Scheme& scheme, WebKitURISchemeRequest* request) {
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  const char* token = h ? soup_message_headers_get_one(h, "X-Bridge-Token") : nullptr;
  WebKitWebView* view = *scheme.view;
  const bool from_page = webkit_uri_scheme_request_get_web_view(request) == view &&
                         scheme.router->from_page(view ? webkit_web_view_get_uri(view) : nullptr, token ? token : "");
  finish_bytes(request, 200, "text/plain; charset=utf-8", from_page ? kNoBodyHere : kRefused,
               {{"X-Bridge-Outcome", "error"}, {"Cache-Control", "no-store"}});
}

void page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scheme = *static_cast<const Scheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (path && std::string_view(path) == kBridgePath) {
    if (method && std::string_view(method) == "POST") bridge_request(scheme, request);
    else finish_text(request, 405, "Method Not Allowed");
    return;
  }
  auto file = manifest::find_page_file(path ? path : "/");
  if (!file) {
    finish_text(request, 404, "Not Found");
    return;
  }
  finish_bytes(request, 200, file->content_type, std::move(file->bytes));
}

}  // namespace

BodyText text_body(std::string bytes) {
  if (!is_utf8(bytes)) return {{}, kNotText};
  return {std::move(bytes), {}};
}

void route_text_body(const BridgeRouter& router, const char* uri, std::string_view token, const std::string& command,
                     BodyText read, const std::string& body_key, const std::string& head_json, ReplyPtr reply) {
  if (!read.refusal.empty()) {
    reply->error(read.refusal);
    return;
  }
  std::string& text = read.text;
  if (!body_key.empty()) {
    // The body is one string argument; the others come as JSON in a header.
    router.route(uri, token, command, head_json, reply, BodyArg{body_key, std::move(text)});
    return;
  }
  auto call = router.accept(uri, token, command, std::string_view(text), reply);
  std::string().swap(text);  // read into the arguments: released before the call runs
  if (call) router.run(std::move(*call));
}

void register_page_scheme(WebKitWebContext* context, WebKitWebView* const* view, const BridgeRouter& router) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, page_request, new Scheme{view, &router},
                                         [](gpointer p) { delete static_cast<Scheme*>(p); });
}

}  // namespace rm::shell
