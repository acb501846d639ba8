#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "media/export_journal.h"
#include "shell/asset_scheme.h"
#include "shell/bridge_message.h"
#include "shell/bridge_router.h"
#include "shell/bridge_server.h"
#include "shell/dialogs.h"
#include "shell/drops.h"
#include "shell/main_thread.h"
#include "shell/page_api.h"
#include "shell/page_reply.h"
#include "shell/page_scheme.h"
#include "shell/script_message.h"

namespace rm::shell {

namespace {

constexpr const char* kHandlerName = "reelmint";

// The web process's memory watch. The engine frees memory it no longer needs
// (the garbage of a closed editor, dropped pictures, caches) only when a
// collection comes or when its footprint passes a share of this limit; by
// default the limit is the machine's memory up to 3 GiB, so a process of
// one or two GiB was never asked to give anything back. Past a third of the
// limit it releases what costs nothing to rebuild; past 65 % (some 1 GiB) it
// also drops decoded pictures and compiled code. It is checked every 5 s, so
// that a closed project's memory goes soon after the close. The process is
// never killed for its size.
constexpr unsigned kWebMemoryLimitMiB = 1536;
constexpr double kWebMemoryStrictShare = 0.65;
constexpr double kWebMemoryPollSeconds = 5;

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMiB);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, kWebMemoryStrictShare);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebMemoryPollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  return context;
}

std::string random_token() {
  std::string t;
  for (int i = 0; i < 4; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", g_random_int());
    t += buf;
  }
  return t;
}

void unref_message_reply(WebKitScriptMessageReply* r) { webkit_script_message_reply_unref(r); }

// The answer of a script message of the page's bridge. It goes back as the
// reply's message text, "[true,<JSON>]" or "[false,<text as a JSON
// string>]", which the engine carries as it is: the host makes, keeps and
// releases no JavaScript value or context of its own. (A JSON text holds no
// NUL byte, where the engine would end the text.)
class MessageReply final : public PageReply {
 public:
  explicit MessageReply(WebKitScriptMessageReply* r) : r_(webkit_script_message_reply_ref(r)) {}

 private:
  void send(bool ok, std::string text) override {
    // A JSON answer becomes the envelope in place where its room allows.
    std::string envelope =
        ok ? "[true," + std::move(text) + "]"
           : "[false," + json(text).dump(-1, ' ', false, json::error_handler_t::replace) + "]";
    webkit_script_message_reply_return_error_message(r_.get(), envelope.c_str());
  }
  void release() override { r_.drop(); }

  MainThreadRef<WebKitScriptMessageReply, unref_message_reply> r_;
};

// The window: the web view with its context, the page's bridge and events,
// navigation and closing.
class Host : public Builtins {
 public:
  Host(const manifest::AppContext& ctx, const Registry& registry)
      : ctx_(ctx), router_(random_token(), registry, worker_runner(), *this, on_main) {}

  void start();

  // Dispatches an event to the page's listeners (main thread).
  void dispatch_event(const std::string& event, const std::string& payload_json) {
    if (!view_) return;
    std::string js = "window.__SHELL_DISPATCH__ && window.__SHELL_DISPATCH__(" + json(event).dump() + "," +
                     json(payload_json).dump() + ");";
    webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  // Builtins.
  void emit_event(const std::string& event, const std::string& payload_json) override {
    dispatch_event(event, payload_json);
  }
  void file_dialog(const json& options, ReplyPtr reply, bool save) override {
    show_file_dialog(GTK_WINDOW(window_), options, std::move(reply), save);
  }
  void message_dialog(const json& args, ReplyPtr reply) override {
    show_message_dialog(GTK_WINDOW(window_), ctx_.product_name, args, std::move(reply));
  }

 private:
  // A call of the page's bridge as a script message: "<token>\n<command as a
  // JSON string>\n<arguments as JSON>".
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self) {
    static_cast<Host*>(self)->handle_message(value, reply);
    return TRUE;
  }
  // The message's value is read here, on the main thread, into plain text,
  // which is released once the arguments are read, before the call runs.
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    auto channel = std::make_shared<MessageReply>(reply);
    if (!jsc_value_is_string(value)) {
      channel->error(kRefused);
      return;
    }
    // A text of more characters than the limit has bytes in UTF-8 is refused
    // before it is copied out of the engine: its length is known at once.
    if (string_units(value) > kMaxCallBytes) {
      channel->error(kTooLarge);
      return;
    }
    gchar* text = jsc_value_to_string(value);
    std::string_view message(text ? text : "");
    std::optional<BridgeCall> call;
    if (message.size() > kMaxCallBytes) {
      channel->error(kTooLarge);
    } else if (auto msg = parse_bridge_message(message)) {
      call = router_.accept(view_ ? webkit_web_view_get_uri(view_) : nullptr, msg->token, msg->command,
                            msg->args_json, channel);
    } else {
      channel->error(kRefused);
    }
    g_free(text);
    if (call) router_.run(std::move(*call));
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  void close_now();

  const manifest::AppContext& ctx_;
  BridgeRouter router_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  bool closing_ = false;
};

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
// A new page drops the answers still owed to the one before.
void Host::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  page_gone();
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !is_page_origin(uri)) webkit_web_view_load_uri(view, kPageUri);
}

// ---------------------------------------------------------------------------
// Closing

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
  context_ = new_web_context(data);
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
  register_page_scheme(context_, &view_, router_);
  const std::string bridge_url = start_bridge_server(&view_, router_);
  register_asset_scheme(context_);

  // The page API and the bridge, for the top frame only.
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::string script = page_api_script(router_.token(), bridge_url);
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
  // Under automation the page's console goes to standard output, where the
  // test harness keeps it.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation ? TRUE : FALSE);
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                       "settings", settings, "website-policies", policies,
                                       "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(ucm);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // A web process that died (a crash, or the system's memory limit) takes
  // the page with it: answers owed to it are dropped, and the page is loaded
  // again, marked so that it says so and reopens the project that was open
  // from its last snapshot. An export it was making is given up.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
                     page_gone();
                     // Its export went with it: the files made so far are removed.
                     media::export_journal().page_gone();
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                     std::fprintf(stderr, "web process ended (reason %d); reloading the page\n", int(reason));
                     webkit_web_view_load_uri(view, "reelmint://localhost/?recovered=1");
                   }),
                   nullptr);
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<Host*>(self)->close_now();
                   }),
                   this);
  watch_file_drops(view_, [this](const std::string& event, const std::string& payload) {
    dispatch_event(event, payload);
  });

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

class PageEvents : public AppHandle {
 public:
  void emit(const std::string& event, const std::string& payload_json) override {
    on_main([event, payload_json] {
      if (running_host != nullptr) running_host->dispatch_event(event, payload_json);
    });
  }
};

}  // namespace

AppHandle& page_events() {
  static PageEvents events;
  return events;
}

void paint_gpu_on_main_thread() { g_setenv("WEBKIT_SKIA_GPU_PAINTING_THREADS", "0", FALSE); }

std::string run(const manifest::AppContext& ctx, const Registry& registry) {
  paint_gpu_on_main_thread();
  gtk_disable_setlocale();
  GError* error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string msg = error ? error->message : "cannot open the display";
    if (error) g_error_free(error);
    return msg;
  }
  bind_main_thread();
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

}  // namespace rm::shell
