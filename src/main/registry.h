// The command registry: the page's only entrance into the back end.
//
// Every command the page may call is described once in the command table
// (name, sync/async, argument keys and types, see command_table.cpp). A
// module makes a command callable by binding a body to its name; a name
// without a body is answered as "Command … not found".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rm {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

struct ExportState;  // src/media/export_state.h

// What a body can reach of the shell: events to the page.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Emits a named event with a JSON payload (JSON text) to every listener of
  // the page. Failures are ignored by the caller.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
};

// The answer of a body: a JSON value (as JSON text) or one error text.
struct Outcome {
  bool ok = true;
  std::string payload;  // JSON text when ok, the plain error text otherwise

  static Outcome null() { return {true, "null"}; }
  static Outcome value(const json& j) { return {true, j.dump()}; }
  static Outcome value(const ordered_json& j) { return {true, j.dump()}; }
  static Outcome text(const std::string& s) { return {true, json(s).dump()}; }
  static Outcome raw_json(std::string s) { return {true, std::move(s)}; }
  static Outcome error(std::string msg) { return {false, std::move(msg)}; }
};

// Path is a text that names a file or folder: besides being a string it must
// be free of NUL bytes (no file name can hold one, and the C calls below
// would act on the part before it).
enum class ArgType { Text, Path, U32, U64, F64, OptU32, Any, ProjectSettings };

struct ArgSpec {
  const char* key;
  ArgType type;
};

// Arguments read by the registry, by key. ProjectSettings arguments are held
// as the (already checked) JSON object; see project_settings.h.
class Args {
 public:
  const std::string& text(const std::string& key) const;
  uint32_t u32(const std::string& key) const;
  uint64_t u64(const std::string& key) const;
  double f64(const std::string& key) const;
  std::optional<uint32_t> opt_u32(const std::string& key) const;
  const json& any(const std::string& key) const;

  void set(const std::string& key, json v) { values_[key] = std::move(v); }
  // Refers to a value of the call's argument object, which outlives the body
  // (large texts are not copied).
  void refer(const std::string& key, const json* v) { refs_[key] = v; }

 private:
  const json& get(const std::string& key) const;
  std::map<std::string, json> values_;
  std::map<std::string, const json*> refs_;
};

struct CallContext {
  AppHandle* app = nullptr;
  ExportState* state = nullptr;
};

using Body = std::function<Outcome(const Args&, CallContext&)>;

// A body that answers later: it starts its work (a network request on a
// thread of its own, say) and returns at once, so the waiting holds no worker
// thread. `done` must be called exactly once, from any thread. The Args are
// valid only until the body returns: copy what the work needs.
using Done = std::function<void(Outcome)>;
using DeferredBody = std::function<void(const Args&, CallContext&, Done done)>;

struct CommandInfo {
  const char* name;
  bool async;
  std::vector<ArgSpec> args;
};

// The 42 commands of the back end (command_table.cpp).
const std::vector<CommandInfo>& command_table();

// Answers a call exactly once: ok with JSON text, or not ok with the error text.
using Resolver = std::function<void(bool ok, const std::string& payload)>;

// Runs asynchronous commands; implemented by platform::WorkerPool.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void post(std::function<void()> task) = 0;
};

class Registry {
 public:
  // Binds a body to a name of the command table. Throws std::logic_error when
  // the name is not in the table or already bound.
  void bind(std::string_view name, Body body);
  // The same for a body that answers later (asynchronous commands only).
  void bind_deferred(std::string_view name, DeferredBody body);

  // Reads the arguments of `info` out of `args` (null when the call carried
  // raw bytes). Returns the error text of a refused argument, or nothing.
  static std::optional<std::string> read_args(const CommandInfo& info, const json* args, Args& out);

  // Handles one call. Returns false (not handled, resolver untouched) when the
  // name is not registered; the caller then answers "Command {} not found".
  // Synchronous commands answer before this returns; asynchronous ones are
  // posted to `runner` and answer from its thread.
  bool dispatch_command(const std::string& name, std::shared_ptr<const json> args, CallContext ctx,
                        TaskRunner& runner, Resolver resolve) const;

  // True when `name` is registered (in the table and bound).
  bool has(std::string_view name) const;

 private:
  struct Entry {
    const CommandInfo* info;
    Body body;              // set for bodies that answer when they return
    DeferredBody deferred;  // set for bodies that answer later
  };
  void add(std::string_view name, Body body, DeferredBody deferred);
  const Entry* find(std::string_view name) const;
  std::vector<Entry> entries_;
};

// The answer for a path argument that holds a NUL byte (the whole error text).
std::string nul_path_refusal();

// The text the bridge answers for an unregistered name.
std::string not_found_text(const std::string& name);

// Binds every body the back end has; called once at start-up (commands.cpp).
void register_all_commands(Registry& r);

}  // namespace rm
