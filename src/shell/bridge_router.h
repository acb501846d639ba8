// The page's calls, routed: who may call (token and page origin), what the
// arguments must be (JSON, not nested too deep), and where each call goes (a
// command of the registry, or one of the window's built-in plugins). Free of
// GTK: the window gives it the answers' way back and its built-ins.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/registry.h"

namespace rm::shell {

// Where the answer of one page call goes. Used on the main thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void ok(std::string json_text) = 0;
  virtual void error(std::string text) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

// What the window offers the page besides the commands ("plugin:…" calls).
class Builtins {
 public:
  virtual ~Builtins() = default;
  // Emits an event to every listener of the page.
  virtual void emit_event(const std::string& event, const std::string& payload_json) = 0;
  // Shows an open (or save) file dialog; answers the chosen path(s) or null.
  virtual void file_dialog(const json& options, ReplyPtr reply, bool save) = 0;
  // Shows a message dialog; answers null once it is closed.
  virtual void message_dialog(const json& args, ReplyPtr reply) = 0;
};

// The answer to a call that does not come from the application page.
inline constexpr const char* kRefused = "Bridge call refused: it does not come from the application page";

// The string at `key` of a call's argument object, or `fallback` when there
// is none.
std::string string_field(const json& o, const char* key, const std::string& fallback = "");

// A string argument sent beside the JSON text (as a request body).
struct BodyArg {
  std::string key, value;
};

// A call whose caller is checked and whose arguments are read.
struct BridgeCall {
  std::string command;
  std::shared_ptr<json> args;  // null when the call carries raw bytes
  ReplyPtr reply;
};

class BridgeRouter {
 public:
  // `to_main` runs a function on the thread that answers (the main thread);
  // the registry's answers may come from any thread.
  BridgeRouter(std::string token, const Registry& registry, TaskRunner& runner, Builtins& builtins,
               std::function<void(std::function<void()>)> to_main);

  // The secret every call of the page carries.
  const std::string& token() const { return token_; }

  // True when `token` is the page's and `current_uri` (the web view's, or
  // nullptr) is on the page origin.
  bool from_page(const char* current_uri, std::string_view token) const;

  // Checks who calls and reads the arguments: `args_json` is their JSON text,
  // or nothing when the call carries raw bytes instead (which no command
  // reads). Answers a refused call itself and returns nothing. The text is not
  // needed once this returns: the caller may release it before running the
  // call.
  std::optional<BridgeCall> accept(const char* current_uri, std::string_view token, const std::string& command,
                                   std::optional<std::string_view> args_json, ReplyPtr reply,
                                   std::optional<BodyArg> body_arg = std::nullopt) const;

  // Runs an accepted call: a command of the registry or a built-in.
  void run(BridgeCall call) const;

  // Accepts and runs one call.
  void route(const char* current_uri, std::string_view token, const std::string& command,
             std::optional<std::string_view> args_json, ReplyPtr reply,
             std::optional<BodyArg> body_arg = std::nullopt) const;

 private:
  void builtin(const std::string& command, const json& args, ReplyPtr reply) const;

  std::string token_;
  const Registry& registry_;
  TaskRunner& runner_;
  Builtins& builtins_;
  std::function<void(std::function<void()>)> to_main_;
};

}  // namespace rm::shell
