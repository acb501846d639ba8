/*
 * Takes a page call from its first check to its answer. route() gives it to accept(), which checks
 * the caller and parses the arguments, and then to run(), which sends `plugin:` names to the
 * built-ins and the rest to the registry. A call that accept() refuses is answered there and goes
 * no further. Registry answers pass through to_main_ before they touch the reply, while built-ins
 * use the reply on the calling thread.
 */
#include "shell/bridge_router.h"

#include "main/json_parse.h"
#include "manifest/permissions.h"
#include "shell/bridge_message.h"

namespace rm::shell {

namespace {

const std::string kTooDeep = "Bridge call refused: its arguments nest arrays and objects more than " +
                             std::to_string(kMaxJsonDepth) + " levels deep";

}  // namespace

// On a JSON value that is not an object, such as null, find() returns the end, so the fallback is
// returned and nothing is thrown.
std::string string_field(const json& o, const char* key, const std::string& fallback) {
  auto it = o.find(key);
  return (it != o.end() && it->is_string()) ? it->get<std::string>() : fallback;
}

BridgeRouter::BridgeRouter(std::string token, const Registry& registry, TaskRunner& runner,
                           Builtins& builtins, std::function<void(std::function<void()>)> to_main)
    : token_(std::move(token)), registry_(registry), runner_(runner), builtins_(builtins),
      to_main_(std::move(to_main)) {}

bool BridgeRouter::from_page(const char* current_uri, std::string_view token) const {
  // The null test must come first, because a string_view cannot be made from a null pointer. The
  // equal length checked here also keeps token_[i] in range below.
  if (current_uri == nullptr || !is_page_origin(current_uri) || token.size() != token_.size()) return false;
  unsigned char diff = 0;
  // The loop has no early exit, so its number of steps does not tell where the first mismatch
  // lies.
  for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(token[i] ^ token_[i]);
  return diff == 0;
}

std::optional<BridgeCall> BridgeRouter::accept(const char* current_uri, std::string_view token,
                                               const std::string& command, std::optional<std::string_view> args_json,
                                               ReplyPtr reply, std::optional<BodyArg> body_arg) const {
  if (!from_page(current_uri, token)) {
    reply->error(kRefused);
    return std::nullopt;
  }
  // The reply is moved into the call, so from here on errors must go through call.reply; `reply`
  // is empty.
  BridgeCall call{command, nullptr, std::move(reply)};
  if (!args_json) return call;
  // Nothing below may walk a value deeper than this: parsing, copying,
  // writing and destroying JSON all recurse.
  if (json_nesting_exceeds(*args_json)) {
    call.reply->error(kTooDeep);
    return std::nullopt;
  }
  try {
    call.args = std::make_shared<json>(parse_json(*args_json));
    // The body value joins the parsed arguments as a string and replaces a member of the same
    // name. The throw ends in the catch below, so a head such as `[1]` is refused with an answer
    // like a parse error.
    if (body_arg) {
      if (!call.args->is_object()) throw std::runtime_error("the head is not an object");
      (*call.args)[body_arg->key] = std::move(body_arg->value);
    }
  } catch (const std::exception& e) {
    call.reply->error(std::string("Bridge call refused: its arguments are not JSON: ") + e.what());
    return std::nullopt;
  }
  return call;
}

void BridgeRouter::run(BridgeCall call) const {
  // This reference and call.command stay usable after the dispatch because only call.args is moved
  // out of the call.
  const ReplyPtr& reply = call.reply;
  if (call.command.rfind("plugin:", 0) == 0) {
    builtin(call.command, call.args ? *call.args : json(nullptr), reply);
    return;
  }
  // The answer is moved along to the reply: a large one is not copied.
  bool handled = registry_.dispatch_command(
      call.command, std::move(call.args), runner_, [reply, to_main = to_main_](bool ok, std::string payload) {
        // The callback holds its own copies of the reply and of to_main_, so a late answer needs
        // neither `call` nor the router. The inner function is mutable so that it can move the
        // payload out.
        to_main([reply, ok, payload = std::move(payload)]() mutable {
          if (ok) reply->ok(std::move(payload));
          else reply->error(std::move(payload));
        });
      });
  if (!handled) reply->error(not_found_text(call.command));
}

void BridgeRouter::route(const char* current_uri, std::string_view token, const std::string& command,
                         std::optional<std::string_view> args_json, ReplyPtr reply,
                         std::optional<BodyArg> body_arg) const {
  if (auto call = accept(current_uri, token, command, args_json, std::move(reply), std::move(body_arg)))
    run(std::move(*call));
}

void BridgeRouter::builtin(const std::string& command, const json& args, ReplyPtr reply) const {
  // The permission check precedes every branch, so a refused command never reaches the window. An
  // allowed name that no branch below handles still gets an answer from the last one.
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
  // listening and releasing need nothing of the window beyond the check above.
  if (command == "plugin:event|listen" || command == "plugin:event|unlisten") {
    reply->ok("null");
  } else if (command == "plugin:event|emit") {
    // A missing payload becomes the JSON text `null`. A present one is written back as JSON, so
    // the string `a` is passed on with its quotes.
    auto p = args.find("payload");
    builtins_.emit_event(string_field(args, "event"), p == args.end() ? "null" : p->dump());
    reply->ok("null");
  } else if (command == "plugin:dialog|open" || command == "plugin:dialog|save") {
    auto o = args.find("options");
    // Options that are missing or not an object become an empty object. The dialog receives the
    // reply and answers through it, so nothing is answered here.
    builtins_.file_dialog(o != args.end() && o->is_object() ? *o : json::object(), reply,
                          command == "plugin:dialog|save");
  } else if (command == "plugin:dialog|message") {
    builtins_.message_dialog(args, reply);
  } else {
    reply->error(manifest::not_available_text(command));
  }
}

}  // namespace rm::shell
