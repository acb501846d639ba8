#include "shell/page_scheme.h"

#include <string>
#include <string_view>
#include <vector>

#include "manifest/embedded_files.h"
#include "platform/text.h"
#include "shell/bridge_message.h"
#include "shell/main_thread.h"
#include "shell/page_reply.h"
#include "shell/scheme_response.h"

namespace rm::shell {

namespace {

constexpr const char* kBridgePath = "/__bridge__";

// The content type the web engine gives a string body. A Blob or a File is
// sent with its own type, which the engine always lowercases. Asking the
// engine for the body of a Blob or a File ends the process: a body is asked
// for only from a call that carries the token, which page code cannot learn,
// and declares a string body; what it holds is then checked byte by byte.
constexpr std::string_view kStringBodyType = "text/plain;charset=UTF-8";

void unref_request(WebKitURISchemeRequest* r) { g_object_unref(r); }

// The answer of a bridge request: its response, marked with the outcome.
class RequestReply final : public PageReply {
 public:
  explicit RequestReply(WebKitURISchemeRequest* r) : r_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}

 private:
  void send(bool ok, std::string text) override {
    finish_bytes(r_.get(), 200, "text/plain; charset=utf-8", std::move(text),
                 {{"X-Bridge-Outcome", ok ? "ok" : "error"}, {"Cache-Control", "no-store"}});
  }
  void release() override { r_.drop(); }

  MainThreadRef<WebKitURISchemeRequest, unref_request> r_;
};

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

void bridge_request(const Scheme& scheme, WebKitURISchemeRequest* request) {
  auto reply = std::make_shared<RequestReply>(request);
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  auto header = [h](const char* name) -> std::string {
    const char* v = h ? soup_message_headers_get_one(h, name) : nullptr;
    return v ? v : "";
  };
  // Names and keys are sent percent-encoded; a NUL among them stays.
  auto unescape = [](const std::string& v) { return platform::percent_decode(v); };
  WebKitWebView* view = *scheme.view;
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const std::string token = header("X-Bridge-Token");
  // Who sends it and what it carries are checked before the body is touched:
  // the page's bridge sends its text as a string body, or raw bytes marked as
  // such (and not read); a body declared as anything else is refused unread.
  if (webkit_uri_scheme_request_get_web_view(request) != view || !scheme.router->from_page(uri, token)) {
    reply->error(kRefused);
    return;
  }
  std::string command = unescape(header("X-Bridge-Command"));
  std::string kind = header("X-Bridge-Payload");
  const bool bytes = kind == "bytes";
  if (!bytes && !(kind == "text" && header("Content-Type") == kStringBodyType)) {
    reply->error(kRefused);
    return;
  }
  if (bytes) {
    // No command reads raw bytes: the arguments are refused or ignored by
    // the registry without them.
    scheme.router->route(uri, token, command, std::nullopt, reply);
    return;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  BodyText read = read_body_text(body, kMaxCallBytes);
  if (body) g_object_unref(body);
  route_text_body(*scheme.router, uri, token, command, std::move(read), unescape(header("X-Bridge-Body-Key")),
                  unescape(header("X-Bridge-Args")), reply);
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

BodyText read_body_text(GInputStream* body, size_t limit) {
  BodyText out;
  if (body == nullptr) return out;
  // The engine's stream tells no length. The body is read in pieces and put
  // together once its size is known, each piece freed as soon as it is
  // copied: the text never moves while it grows (a string moving to a larger
  // buffer holds both at once), and no room is set aside beyond the body.
  std::vector<char> buf(1 << 20);
  std::vector<std::string> pieces;
  size_t total = 0;
  for (;;) {
    gssize n = g_input_stream_read(body, buf.data(), buf.size(), nullptr, nullptr);
    if (n == 0) break;
    if (n < 0) return {{}, kNotText};
    if (total + static_cast<size_t>(n) > limit) return {{}, kTooLarge};
    pieces.emplace_back(buf.data(), static_cast<size_t>(n));
    total += static_cast<size_t>(n);
  }
  out.text.reserve(total);
  for (std::string& piece : pieces) {
    out.text.append(piece);
    std::string().swap(piece);
  }
  if (!is_utf8(out.text)) return {{}, kNotText};
  return out;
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
