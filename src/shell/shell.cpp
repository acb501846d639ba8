#include "shell/shell.h"

#include <errno.h>
#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manifest/embedded_files.h"
#include "manifest/permissions.h"
#include "platform/text.h"
#include "platform/worker_pool.h"
#include "shell/bounded_stream.h"
#include "shell/bridge_message.h"
#include "shell/page_api.h"

namespace shell {

namespace {

using rm::json;

constexpr const char* kPageScheme = "reelmint";
constexpr const char* kAssetScheme = "asset";
constexpr const char* kHandlerName = "reelmint";
constexpr const char* kDropEvent = "window-drop";
constexpr const char* kBridgePath = "/__bridge__";
constexpr const char* kRefused = "Bridge call refused: it does not come from the application page";
const std::string kTooDeep = "Bridge call refused: its arguments nest arrays and objects more than " +
                             std::to_string(kMaxJsonDepth) + " levels deep";

std::string random_token() {
  std::string t;
  for (int i = 0; i < 4; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", g_random_int());
    t += buf;
  }
  return t;
}

// The string at `key` of a JSON object, or `fallback` when there is none.
std::string string_field(const json& o, const char* key, const std::string& fallback = "") {
  auto it = o.find(key);
  return (it != o.end() && it->is_string()) ? it->get<std::string>() : fallback;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

void finish_with(WebKitURISchemeRequest* request, guint status, const std::string& content_type, GInputStream* stream,
                 gint64 length, const Headers& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", content_type.c_str());
  for (auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Answers with `bytes`, handed over to the response without a copy.
void finish_bytes(WebKitURISchemeRequest* request, guint status, const std::string& content_type, std::string bytes,
                  const Headers& headers = {}) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* b = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                         [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* s = g_memory_input_stream_new_from_bytes(b);
  finish_with(request, status, content_type, s, static_cast<gint64>(g_bytes_get_size(b)), headers);
  g_object_unref(s);
  g_bytes_unref(b);
}


// The content type the web engine gives a string body. A Blob or a File is
// sent with its own type, which the engine always lowercases; reading such a
// body from here ends the process, so only a string body is read.
constexpr std::string_view kStringBodyType = "text/plain;charset=UTF-8";

// Runs `fn` on the main thread (at once when already there).
void on_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Where the answer of one page call goes: the script message reply or the
// response of a bridge request on the page scheme. Used on the main thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void ok(const std::string& json_text) = 0;
  virtual void error(const std::string& text) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

class MessageReply : public Reply {
 public:
  // The answer is made in the context of the message itself.
  MessageReply(WebKitScriptMessageReply* r, JSCContext* ctx)
      : r_(webkit_script_message_reply_ref(r)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  // The last reference may go on a worker thread: release the engine's
  // objects on the main thread.
  ~MessageReply() override {
    on_main([r = r_, ctx = ctx_] {
      webkit_script_message_reply_unref(r);
      g_object_unref(ctx);
    });
  }
  // Both answers are sent as values, "[true,<JSON>]" or "[false,<text as a
  // JSON string>]": an error message of the engine ends at a NUL byte, a JSON
  // string carries any text whole.
  void ok(const std::string& json_text) override { answer("[true," + json_text + "]"); }
  void error(const std::string& text) override {
    answer("[false," + json(text).dump(-1, ' ', false, json::error_handler_t::replace) + "]");
  }

 private:
  void answer(const std::string& envelope) {
    JSCValue* v = jsc_value_new_string(ctx_, envelope.c_str());
    webkit_script_message_reply_return_value(r_, v);
    g_object_unref(v);
  }
  WebKitScriptMessageReply* r_;
  JSCContext* ctx_;
};

class RequestReply : public Reply {
 public:
  explicit RequestReply(WebKitURISchemeRequest* r) : r_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
  ~RequestReply() override {
    on_main([r = r_] { g_object_unref(r); });
  }
  void ok(const std::string& json_text) override { finish("ok", json_text); }
  void error(const std::string& text) override { finish("error", text); }

 private:
  void finish(const char* outcome, const std::string& body) {
    finish_bytes(r_, 200, "text/plain; charset=utf-8", body,
                 {{"X-Bridge-Outcome", outcome}, {"Cache-Control", "no-store"}});
  }
  WebKitURISchemeRequest* r_;
};

class Host {
 public:
  Host(const manifest::AppContext& ctx, const rm::Registry& registry)
      : ctx_(ctx), registry_(registry), token_(random_token()) {}

  void start();

  // -- events --
  void dispatch_event(const std::string& event, const std::string& payload_json) {
    if (!view_) return;
    std::string js = "window.__SHELL_DISPATCH__ && window.__SHELL_DISPATCH__(" + json(event).dump() + "," +
                     json(payload_json).dump() + ");";
    webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

 private:
  // -- bridge --
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self) {
    static_cast<Host*>(self)->handle_message(value, reply);
    return TRUE;
  }
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  // A string argument sent beside the JSON text (as a request body).
  struct BodyArg {
    std::string key, value;
  };
  // `args_json` is the arguments' JSON text, or nothing when the call
  // carries raw bytes instead (which no command reads).
  void handle_call(const std::string& token, const std::string& command, std::optional<std::string_view> args_json,
                   ReplyPtr reply, std::optional<BodyArg> body_arg = std::nullopt);
  bool from_page(const std::string& token) const;
  void handle_builtin(const std::string& command, const json& args, ReplyPtr reply);
  void handle_bridge_request(WebKitURISchemeRequest* request);

  // -- dialogs --
  void dialog_open(const json& options, ReplyPtr reply, bool save);
  void dialog_message(const json& args, ReplyPtr reply);

  // -- schemes --
  static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);

  // -- navigation --
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  // -- drops --
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self);

  // -- window --
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  void close_now();

  const manifest::AppContext& ctx_;
  const rm::Registry& registry_;
  std::string token_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::string> drop_paths_;
  bool closing_ = false;
};

// ---------------------------------------------------------------------------
// Bridge

void Host::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto channel = std::make_shared<MessageReply>(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    channel->error(kRefused);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::string_view view(text ? text : "");
  auto msg = parse_bridge_message(view);
  if (!msg) {
    g_free(text);
    channel->error(kRefused);
    return;
  }
  handle_call(msg->token, msg->command, msg->args_json, channel);
  g_free(text);
}

bool Host::from_page(const std::string& token) const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (uri == nullptr || !is_page_origin(uri) || token.size() != token_.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(token[i] ^ token_[i]);
  return diff == 0;
}

void Host::handle_call(const std::string& token, const std::string& command,
                       std::optional<std::string_view> args_json, ReplyPtr reply, std::optional<BodyArg> body_arg) {
  if (!from_page(token)) {
    reply->error(kRefused);
    return;
  }
  std::shared_ptr<json> args;
  if (args_json) {
    // Nothing below may walk a value deeper than this: parsing, copying,
    // writing and destroying JSON all recurse.
    if (json_nesting_exceeds(*args_json)) {
      reply->error(kTooDeep);
      return;
    }
    try {
      args = std::make_shared<json>(json::parse(*args_json));
      if (body_arg) {
        if (!args->is_object()) throw std::runtime_error("the head is not an object");
        (*args)[body_arg->key] = std::move(body_arg->value);
      }
    } catch (const std::exception& e) {
      reply->error(std::string("Bridge call refused: its arguments are not JSON: ") + e.what());
      return;
    }
  }
  if (command.rfind("plugin:", 0) == 0) {
    handle_builtin(command, args ? *args : json(nullptr), reply);
    return;
  }
  bool handled = registry_.dispatch_command(command, std::shared_ptr<const json>(args), rm::worker_runner(),
                                            [reply](bool ok, const std::string& payload) {
                                              on_main([reply, ok, payload] {
                                                if (ok) reply->ok(payload);
                                                else reply->error(payload);
                                              });
                                            });
  if (!handled) reply->error(rm::not_found_text(command));
}

void Host::handle_builtin(const std::string& command, const json& args, ReplyPtr reply) {
  switch (manifest::check_builtin(command, "main", true)) {
    case manifest::Permission::Refused:
      reply->error(manifest::refused_text(command));
      return;
    case manifest::Permission::NotAvailable:
      reply->error(manifest::not_available_text(command));
      return;
    case manifest::Permission::Allowed:
      break;
  }
  // Events reach every page listener; the page keeps its handlers itself, so
  // listening and releasing need nothing of the host beyond the check above.
  if (command == "plugin:event|listen" || command == "plugin:event|unlisten") {
    reply->ok("null");
  } else if (command == "plugin:event|emit") {
    auto p = args.find("payload");
    dispatch_event(string_field(args, "event"), p == args.end() ? "null" : p->dump());
    reply->ok("null");
  } else if (command == "plugin:dialog|open" || command == "plugin:dialog|save") {
    auto o = args.find("options");
    dialog_open(o != args.end() && o->is_object() ? *o : json::object(), reply, command == "plugin:dialog|save");
  } else if (command == "plugin:dialog|message") {
    dialog_message(args, reply);
  } else {
    reply->error(manifest::not_available_text(command));
  }
}

// ---------------------------------------------------------------------------
// Dialogs

void Host::dialog_open(const json& o, ReplyPtr reply, bool save) {
  auto flag = [&](const char* k) { return o.contains(k) && o[k].is_boolean() && o[k].get<bool>(); };
  bool directory = !save && flag("directory");
  bool multiple = !save && flag("multiple");
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  std::string title = string_field(o, "title");
  if (title.empty()) title = save ? "Save File" : (directory ? "Select Folder" : "Open File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), GTK_WINDOW(window_), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  std::string def = string_field(o, "defaultPath");
  if (!def.empty()) {
    if (g_file_test(def.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, def.c_str());
    } else if (save) {
      gchar* dir = g_path_get_dirname(def.c_str());
      gchar* base = g_path_get_basename(def.c_str());
      if (g_path_is_absolute(def.c_str()) && g_file_test(dir, G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, g_path_is_absolute(def.c_str()) ? base : def.c_str());
      g_free(dir);
      g_free(base);
    } else if (g_file_test(def.c_str(), G_FILE_TEST_EXISTS)) {
      gtk_file_chooser_set_filename(chooser, def.c_str());
    }
  }
  if (o.contains("filters") && o["filters"].is_array()) {
    for (const json& f : o["filters"]) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, string_field(f, "name").c_str());
      if (f.contains("extensions") && f["extensions"].is_array()) {
        for (const json& e : f["extensions"]) {
          if (!e.is_string()) continue;
          std::string ext = e.get<std::string>();
          if (ext == "*") {
            gtk_file_filter_add_pattern(filter, "*");
            continue;
          }
          // Case-insensitive pattern: "mp4" -> "*.[mM][pP]4"
          std::string pat = "*.";
          for (char c : ext) {
            if (g_ascii_isalpha(c)) {
              pat += '[';
              pat += g_ascii_tolower(c);
              pat += g_ascii_toupper(c);
              pat += ']';
            } else {
              pat += c;
            }
          }
          gtk_file_filter_add_pattern(filter, pat.c_str());
        }
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  struct Pending {
    ReplyPtr reply;
    bool multiple;
  };
  auto* pending = new Pending{reply, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                     auto* pend = static_cast<Pending*>(p);
                     json result = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       std::vector<std::string> paths;
                       for (GSList* l = files; l; l = l->next) {
                         paths.push_back(platform::lossy_utf8(static_cast<char*>(l->data)));
                         g_free(l->data);
                       }
                       g_slist_free(files);
                       if (pend->multiple) result = paths;
                       else if (!paths.empty()) result = paths.front();
                     }
                     gtk_widget_destroy(GTK_WIDGET(d));
                     pend->reply->ok(result.dump());
                     delete pend;
                   }),
                   pending);
  gtk_widget_show(dialog);
}

void Host::dialog_message(const json& args, ReplyPtr reply) {
  std::string message = string_field(args, "message");
  std::string title = string_field(args, "title", ctx_.product_name);
  std::string kind = string_field(args, "kind", "info");
  GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                             message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer p) {
                     auto* r = static_cast<ReplyPtr*>(p);
                     gtk_widget_destroy(GTK_WIDGET(d));
                     (*r)->ok("null");
                     delete r;
                   }),
                   new ReplyPtr(reply));
  gtk_widget_show(dialog);
}

// ---------------------------------------------------------------------------
// URL schemes

void finish_text(WebKitURISchemeRequest* request, guint status, const std::string& text, const Headers& headers = {}) {
  finish_bytes(request, status, "text/plain", text, headers);
}

void Host::handle_bridge_request(WebKitURISchemeRequest* request) {
  auto reply = std::make_shared<RequestReply>(request);
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  auto header = [h](const char* name) -> std::string {
    const char* v = h ? soup_message_headers_get_one(h, name) : nullptr;
    return v ? v : "";
  };
  // Names and keys are sent percent-encoded; a NUL among them stays.
  auto unescape = [](const std::string& v) { return platform::percent_decode(v); };
  // Who sends it and what it carries are checked before the body is touched:
  // the page's bridge sends its text as a string body, or raw bytes marked as
  // such (and not read); a body of another kind (a Blob, a File, a form) is
  // refused unread.
  if (webkit_uri_scheme_request_get_web_view(request) != view_ || !from_page(header("X-Bridge-Token"))) {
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
    handle_call(header("X-Bridge-Token"), command, std::nullopt, reply);
    return;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  std::string text;
  if (body) {
    std::vector<char> buf(1 << 20);
    for (;;) {
      gssize n = g_input_stream_read(body, buf.data(), buf.size(), nullptr, nullptr);
      if (n <= 0) break;
      text.append(buf.data(), static_cast<size_t>(n));
    }
    g_object_unref(body);
  }
  std::string body_key = header("X-Bridge-Body-Key");
  if (!body_key.empty()) {
    // The body is one string argument; the others come as JSON in a header.
    handle_call(header("X-Bridge-Token"), command, unescape(header("X-Bridge-Args")), reply,
                BodyArg{unescape(body_key), std::move(text)});
    return;
  }
  handle_call(header("X-Bridge-Token"), command, std::string_view(text), reply);
}

void Host::on_page_request(WebKitURISchemeRequest* request, gpointer self) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (path && std::string_view(path) == kBridgePath) {
    if (method && std::string_view(method) == "POST") static_cast<Host*>(self)->handle_bridge_request(request);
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

// A file opened for the asset scheme: a regular file (after links), with its
// size when stat can tell it. Files of the kernel's pseudo file systems (such
// as /proc) report a size of 0 or a page size whatever they hold.
struct AssetFile {
  int fd = -1;
  std::optional<uint64_t> size;
};

std::optional<AssetFile> open_asset(const std::string& path, int& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = ENOENT;
    ::close(fd);
    return std::nullopt;
  }
  AssetFile f{fd, static_cast<uint64_t>(st.st_size)};
  struct statfs fs {};
  if (::fstatfs(fd, &fs) == 0) {
    switch (static_cast<unsigned long>(fs.f_type)) {
      case PROC_SUPER_MAGIC:
      case SYSFS_MAGIC:
      case DEBUGFS_MAGIC:
      case TRACEFS_MAGIC:
      case SECURITYFS_MAGIC:
      case CGROUP_SUPER_MAGIC:
      case CGROUP2_SUPER_MAGIC:
      case EFIVARFS_MAGIC:
      case PSTOREFS_MAGIC:
        f.size.reset();
        break;
      default:
        break;
    }
  }
  if (st.st_size == 0) f.size.reset();
  return f;
}

void Host::on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  const Headers cors = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length"},
      {"Accept-Ranges", "bytes"},
  };
  const char* raw = webkit_uri_scheme_request_get_path(request);
  auto path = asset_path_from_uri_path(raw ? raw : "");
  int error = ENOENT;
  auto file = path ? open_asset(*path, error) : std::nullopt;
  if (!file) {
    if (error == EACCES || error == EPERM) finish_text(request, 403, "Forbidden", cors);
    else finish_text(request, 404, "Not Found", cors);
    return;
  }
  std::string type = manifest::content_type_for(*path);
  auto headers = cors;
  SoupMessageHeaders* req_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = req_headers ? soup_message_headers_get_one(req_headers, "Range") : nullptr;
  std::optional<ByteRange> part;
  if (range && file->size) {
    bool unsatisfiable = false;
    part = parse_range(range, *file->size, unsatisfiable);
    if (unsatisfiable) {
      ::close(file->fd);
      headers.push_back({"Content-Range", "bytes */" + std::to_string(*file->size)});
      finish_text(request, 416, "Range Not Satisfiable", headers);
      return;
    }
  }
  if (part && ::lseek(file->fd, static_cast<off_t>(part->start), SEEK_SET) < 0) {
    ::close(file->fd);
    finish_text(request, 500, "Internal Server Error", cors);
    return;
  }
  GInputStream* in = g_unix_input_stream_new(file->fd, TRUE);
  guint status = 200;
  gint64 length = -1;  // unknown: no Content-Length, the stream tells the end
  if (part) {
    // The engine reads the stream to its end: the stream must end with the range.
    uint64_t n = part->end - part->start + 1;
    GInputStream* bounded = bounded_input_stream_new(in, n);
    g_object_unref(in);
    in = bounded;
    status = 206;
    length = static_cast<gint64>(n);
    headers.push_back({"Content-Range", "bytes " + std::to_string(part->start) + "-" + std::to_string(part->end) +
                                            "/" + std::to_string(*file->size)});
  } else if (file->size) {
    length = static_cast<gint64>(*file->size);
  }
  if (length >= 0) headers.push_back({"Content-Length", std::to_string(length)});
  finish_with(request, status, type, in, length, headers);
  g_object_unref(in);
}

// ---------------------------------------------------------------------------
// Navigation: the main frame stays on the page origin; new windows for web
// links open in the desktop's browser.

gboolean Host::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  std::string u = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0)
      g_app_info_launch_default_for_uri(u.c_str(), nullptr, nullptr);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Nothing else, not even an empty page (about:blank): the page's bridge and
  // its state live only on the page origin. The page uses no frames.
  if (is_page_origin(u)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Whatever still takes the main frame off the page origin brings it back.
void Host::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !is_page_origin(uri)) webkit_web_view_load_uri(view, kPageUri);
}

// ---------------------------------------------------------------------------
// Native file drops

void Host::on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                 guint, gpointer self) {
  auto* host = static_cast<Host*>(self);
  if (gtk_drag_get_source_widget(context) != nullptr) return;  // a drag inside the page
  host->drop_paths_.clear();
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  for (gchar** u = uris; *u; ++u) {
    gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
    if (file) {
      host->drop_paths_.push_back(platform::lossy_utf8(file));
      g_free(file);
    }
  }
  g_strfreev(uris);
}

gboolean Host::on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self) {
  auto* host = static_cast<Host*>(self);
  if (gtk_drag_get_source_widget(context) == nullptr && !host->drop_paths_.empty()) {
    json payload = {{"type", "drop"}, {"paths", host->drop_paths_}, {"position", {{"x", x}, {"y", y}}}};
    host->dispatch_event(kDropEvent, payload.dump());
  }
  host->drop_paths_.clear();
  return FALSE;
}

// ---------------------------------------------------------------------------
// Window

void Host::close_now() {
  std::fflush(nullptr);
  // Worker threads may still run commands: end without static destructors.
  std::_Exit(0);
}

gboolean Host::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* host = static_cast<Host*>(self);
  if (host->closing_) return TRUE;
  host->closing_ = true;
  // Let the page save what it has not saved yet; wait at most 2 seconds.
  static const char* kFlush =
      "if (typeof window.__SHELL_BEFORE_CLOSE__ === 'function') { try { await window.__SHELL_BEFORE_CLOSE__(); } "
      "catch (e) {} } return true;";
  g_timeout_add(2000, [](gpointer p) -> gboolean {
    static_cast<Host*>(p)->close_now();
    return G_SOURCE_REMOVE;
  }, host);
  webkit_web_view_call_async_javascript_function(
      host->view_, kFlush, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer p) { static_cast<Host*>(p)->close_now(); }, host);
  return TRUE;
}

void Host::start() {
  // The web context: persistent storage under the user's data folder.
  std::string data_dir = std::string(g_get_user_data_dir()) + "/" + ctx_.identifier;
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + ctx_.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  const char* inspector = std::getenv("WEBKIT_INSPECTOR_SERVER");
  bool automation = inspector != nullptr && *inspector != '\0';
  if (automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* host = static_cast<Host*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, host->ctx_.product_name.c_str());
                       webkit_application_info_set_version(info, host->ctx_.version_major, host->ctx_.version_minor,
                                                           host->ctx_.version_patch);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) -> WebKitWebView* {
                                          return static_cast<Host*>(s)->view_;
                                        }),
                                        self);
                     }),
                     this);
  }

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  for (const char* scheme : {kPageScheme, kAssetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context_, kPageScheme, on_page_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, kAssetScheme, on_asset_request, this, nullptr);

  // The page API and the bridge, for the top frame only.
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::string script = page_api_script(token_);
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_message), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                       "settings", settings, "website-policies", policies,
                                       "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(ucm);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<Host*>(self)->close_now();
                   }),
                   this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);

  // The window.
  const manifest::WindowConfig& w = ctx_.windows.front();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  GdkGeometry geometry{};
  geometry.min_width = w.min_width;
  geometry.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), w.decorated);
  gtk_window_set_role(GTK_WINDOW(window_), w.label.c_str());
  GBytes* icon_bytes = g_bytes_new(ctx_.icon_rgba.data(), ctx_.icon_rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, ctx_.icon_width,
                                              ctx_.icon_height, ctx_.icon_width * 4);
  gtk_window_set_icon(GTK_WINDOW(window_), icon);
  g_object_unref(icon);
  g_bytes_unref(icon_bytes);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<Host*>(self)->close_now();
                   }),
                   this);

  webkit_web_view_load_uri(view_, kPageUri);
  if (w.visible) gtk_widget_show_all(window_);
  if (w.maximized) {
    g_idle_add([](gpointer p) -> gboolean {
      gtk_window_maximize(GTK_WINDOW(p));
      return G_SOURCE_REMOVE;
    }, window_);
  }
  if (w.focus) gtk_window_present(GTK_WINDOW(window_));
}

// The running host, once there is one (set on the main thread).
Host* running_host = nullptr;

class PageEvents : public rm::AppHandle {
 public:
  void emit(const std::string& event, const std::string& payload_json) override {
    on_main([event, payload_json] {
      if (running_host != nullptr) running_host->dispatch_event(event, payload_json);
    });
  }
};

}  // namespace

rm::AppHandle& page_events() {
  static PageEvents events;
  return events;
}

std::string run(const manifest::AppContext& ctx, const rm::Registry& registry) {
  gtk_disable_setlocale();
  GError* error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string msg = error ? error->message : "cannot open the display";
    if (error) g_error_free(error);
    return msg;
  }
  g_set_prgname("reelmint");
  g_set_application_name(ctx.product_name.c_str());
  // The host lives until the process ends.
  auto* host = new Host(ctx, registry);
  host->start();
  running_host = host;
  gtk_main();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace shell
