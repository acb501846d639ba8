#include "shell/bridge_server.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text.h"
#include "shell/bridge_message.h"
#include "shell/main_thread.h"
#include "shell/page_reply.h"
#include "shell/page_scheme.h"

namespace rm::shell {

namespace {

constexpr const char* kPageOrigin = "reelmint://localhost";
constexpr const char* kBodyKey = "rm-bridge-body";

struct Server {
  WebKitWebView* const* view;
  const BridgeRouter* router;
  std::string host;  // "127.0.0.1:<port>", the only Host the page sends
};

// What a request of the page carries, kept from its headers to its end.
struct Incoming {
  std::string body;
  bool bytes = false;    // raw bytes, which no command reads: not kept
  bool gone = false;     // the exchange ended (answered, or the page went)
};

// The page origin may read every answer (and the headers below).
void allow_page(SoupServerMessage* msg) {
  SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(h, "Access-Control-Allow-Origin", kPageOrigin);
  soup_message_headers_replace(h, "Access-Control-Expose-Headers", "X-Bridge-Outcome");
  soup_message_headers_replace(h, "Cache-Control", "no-store");
  soup_message_headers_replace(h, "Vary", "Origin");
}

void answer_with(SoupServerMessage* msg, bool ok, std::string text) {
  allow_page(msg);
  SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(h, "X-Bridge-Outcome", ok ? "ok" : "error");
  soup_message_headers_set_content_type(h, "text/plain; charset=utf-8", nullptr);
  auto* owned = new std::string(std::move(text));
  GBytes* b = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                         [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), b);
  g_bytes_unref(b);
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
}

void unref_message(SoupServerMessage* m) { g_object_unref(m); }

// The answer of a request that the server holds (paused) until it comes.
class ServerReply final : public PageReply {
 public:
  ServerReply(SoupServerMessage* msg, Incoming* in)
      : msg_(SOUP_SERVER_MESSAGE(g_object_ref(msg))), in_(in) {}

 private:
  void send(bool ok, std::string text) override {
    SoupServerMessage* msg = msg_.get();
    // A request whose connection closed is gone with its state.
    if (msg == nullptr || g_object_get_data(G_OBJECT(msg), kBodyKey) != in_ || in_->gone) return;
    answer_with(msg, ok, std::move(text));
    soup_server_message_unpause(msg);
  }
  void release() override { msg_.drop(); }

  MainThreadRef<SoupServerMessage, unref_message> msg_;
  Incoming* in_;  // owned by the message; compared, read only while it holds it
};

std::string header(SoupServerMessage* msg, const char* name) {
  const char* v = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return v ? v : "";
}

// Checks a request as soon as its headers are in, before its body is read:
// who sends it, what it carries and how large it is. A request refused here
// is answered at once and its body is never read.
void early(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  const auto& server = *static_cast<const Server*>(data);
  // Only the page, through this very address: not another site a browser
  // shows (its Origin), nor a name that resolves here (its Host).
  if (header(msg, "Host") != server.host || header(msg, "Origin") != kPageOrigin) {
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }
  const char* method = soup_server_message_get_method(msg);
  if (method == SOUP_METHOD_OPTIONS) return;
  if (method != SOUP_METHOD_POST) {
    soup_server_message_set_status(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }
  WebKitWebView* view = *server.view;
  if (!server.router->from_page(view ? webkit_web_view_get_uri(view) : nullptr, header(msg, "X-Bridge-Token"))) {
    answer_with(msg, false, kRefused);
    return;
  }
  const std::string kind = header(msg, "X-Bridge-Payload");
  if (kind != "text" && kind != "bytes") {
    answer_with(msg, false, kRefused);
    return;
  }
  SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
  if (soup_message_headers_get_encoding(h) != SOUP_ENCODING_CONTENT_LENGTH ||
      static_cast<guint64>(soup_message_headers_get_content_length(h)) > kMaxCallBytes) {
    answer_with(msg, false, kTooLarge);
    return;
  }
  // The body is taken piece by piece into one text of its announced size,
  // each piece dropped once copied.
  auto* in = new Incoming;
  in->bytes = kind == "bytes";
  if (!in->bytes) in->body.reserve(static_cast<size_t>(soup_message_headers_get_content_length(h)));
  g_object_set_data_full(G_OBJECT(msg), kBodyKey, in, [](gpointer p) { delete static_cast<Incoming*>(p); });
  soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
  g_signal_connect(msg, "got-chunk", G_CALLBACK(+[](SoupServerMessage* m, GBytes* chunk, gpointer) {
                     auto* in = static_cast<Incoming*>(g_object_get_data(G_OBJECT(m), kBodyKey));
                     if (in == nullptr || in->bytes) return;
                     gsize n = 0;
                     const auto* p = static_cast<const char*>(g_bytes_get_data(chunk, &n));
                     in->body.append(p, n);
                   }),
                   nullptr);
  g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage* m, gpointer) {
                     if (auto* in = static_cast<Incoming*>(g_object_get_data(G_OBJECT(m), kBodyKey))) in->gone = true;
                   }),
                   nullptr);
}

void request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  const auto& server = *static_cast<const Server*>(data);
  if (soup_server_message_get_method(msg) == SOUP_METHOD_OPTIONS) {
    allow_page(msg);
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(h, "Access-Control-Allow-Methods", "POST");
    soup_message_headers_replace(h, "Access-Control-Allow-Headers",
                                 "Content-Type, X-Bridge-Token, X-Bridge-Command, X-Bridge-Payload, X-Bridge-Args, "
                                 "X-Bridge-Body-Key");
    soup_message_headers_replace(h, "Access-Control-Max-Age", "600");
    soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
    return;
  }
  auto* in = static_cast<Incoming*>(g_object_get_data(G_OBJECT(msg), kBodyKey));
  if (in == nullptr) {  // answered by the early check
    if (soup_server_message_get_status(msg) == 0) soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }
  soup_server_message_pause(msg);
  auto reply = std::make_shared<ServerReply>(msg, in);
  WebKitWebView* view = *server.view;
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const std::string token = header(msg, "X-Bridge-Token");
  auto unescape = [](const std::string& v) { return platform::percent_decode(v); };
  std::string command = unescape(header(msg, "X-Bridge-Command"));
  if (in->bytes) {
    // No command reads raw bytes: the arguments are refused or ignored by
    // the registry without them.
    server.router->route(uri, token, command, std::nullopt, reply);
    return;
  }
  route_text_body(*server.router, uri, token, command, text_body(std::exchange(in->body, {})),
                  unescape(header(msg, "X-Bridge-Body-Key")), unescape(header(msg, "X-Bridge-Args")), reply);
}

}  // namespace

std::string start_bridge_server(WebKitWebView* const* view, const BridgeRouter& router) {
  SoupServer* soup = soup_server_new(nullptr, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(soup, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::fprintf(stderr, "The bridge's request form is not available: %s\n", error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(soup);
    return "";
  }
  guint port = 0;
  GSList* uris = soup_server_get_uris(soup);
  if (uris != nullptr) port = static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  auto* server = new Server{view, &router, "127.0.0.1:" + std::to_string(port)};
  soup_server_add_early_handler(soup, kBridgePath, early, server, nullptr);
  soup_server_add_handler(soup, kBridgePath, request, server, nullptr);
  // The server lives until the process ends.
  return "http://" + server->host + kBridgePath;
}

}  // namespace rm::shell
