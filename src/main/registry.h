// The command registry: the page's only entrance into the back end.
//
// Every command the page may call is described once in the command table
// (name, sync/async, argument keys and kinds, see command_table.h). A module
// makes a command callable by binding a function to its name:
//
//   r.bind<"rename_file">(projects::rename_file);
//
// The function takes the table's arguments in table order, typed by kind
// (Text and Path: const std::string&, U32: uint32_t, U64: uint64_t, F64:
// double, OptU32: std::optional<uint32_t>, Any: const json&; a module adds
// its own kinds by specialising ArgKind), and returns an Outcome. A function
// whose last parameter is a Done answers later instead. Name, count and kinds
// are checked when the binding compiles. A name without a body is answered as
// "Command … not found".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/command_table.h"

namespace rm {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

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

// A body that answers later: it starts its work (a network request on a
// thread of its own, say) and returns at once, so the waiting holds no worker
// thread. `done` must be called exactly once, from any thread. The arguments
// are valid only until the body returns: copy what the work needs.
using Done = std::function<void(Outcome)>;

// Answers a call exactly once: ok with JSON text, or not ok with the error text.
using Resolver = std::function<void(bool ok, std::string payload)>;

// Runs asynchronous commands.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void post(std::function<void()> task) = 0;
};

// The runner of the program's asynchronous commands: the shared worker pool.
TaskRunner& worker_runner();

// How a C++ parameter type reads an argument of the table. `accepts` names
// the kinds it can stand for; `Held` is what reading keeps until the body
// runs; `read` gets the argument's value (nullptr when an optional one is
// absent) and returns the refusal reason or nothing; `get` gives the body's
// value. Text, Path and Any values are already checked by the registry.
template <class T>
struct ArgKind;

template <>
struct ArgKind<std::string> {
  static constexpr bool accepts(ArgType t) { return t == ArgType::Text || t == ArgType::Path; }
  using Held = const std::string*;  // the call's own text: large texts are not copied
  static std::optional<std::string> read(const json* v, Held& out) {
    out = &v->get_ref<const std::string&>();
    return std::nullopt;
  }
  static const std::string& get(const Held& h) { return *h; }
};

template <>
struct ArgKind<json> {
  static constexpr bool accepts(ArgType t) { return t == ArgType::Any; }
  using Held = const json*;
  static std::optional<std::string> read(const json* v, Held& out) {
    out = v;
    return std::nullopt;
  }
  static const json& get(const Held& h) { return *h; }
};

namespace detail {
std::optional<std::string> read_u32(const json& v, uint32_t& out);
std::optional<std::string> read_u64(const json& v, uint64_t& out);
std::optional<std::string> read_f64(const json& v, double& out);

template <class T, ArgType Kind, std::optional<std::string> (*Read)(const json&, T&)>
struct ValueKind {
  static constexpr bool accepts(ArgType t) { return t == Kind; }
  using Held = T;
  static std::optional<std::string> read(const json* v, Held& out) { return Read(*v, out); }
  static T get(const Held& h) { return h; }
};
}  // namespace detail

template <>
struct ArgKind<uint32_t> : detail::ValueKind<uint32_t, ArgType::U32, detail::read_u32> {};
template <>
struct ArgKind<uint64_t> : detail::ValueKind<uint64_t, ArgType::U64, detail::read_u64> {};
template <>
struct ArgKind<double> : detail::ValueKind<double, ArgType::F64, detail::read_f64> {};

template <>
struct ArgKind<std::optional<uint32_t>> {
  static constexpr bool accepts(ArgType t) { return t == ArgType::OptU32; }
  using Held = std::optional<uint32_t>;
  static std::optional<std::string> read(const json* v, Held& out) {
    if (v == nullptr || v->is_null()) return std::nullopt;
    uint32_t n = 0;
    if (auto err = detail::read_u32(*v, n)) return err;
    out = n;
    return std::nullopt;
  }
  static Held get(const Held& h) { return h; }
};

namespace detail {

// The parameter types of a callable.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};

template <class T>
using Bare = std::remove_cvref_t<T>;

template <class Tuple>
struct EndsWithDone : std::false_type {};
template <class... A>
  requires(sizeof...(A) > 0)
struct EndsWithDone<std::tuple<A...>>
    : std::is_same<Bare<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>, Done> {};

// The argument parameters of F (without a trailing Done).
template <class F>
struct Shape {
  using Sig = Signature<F>;
  using All = typename Sig::Params;
  static constexpr bool deferred = EndsWithDone<All>::value;
  static constexpr size_t arity = std::tuple_size_v<All> - (deferred ? 1 : 0);
  template <size_t I>
  using Param = Bare<std::tuple_element_t<I, All>>;
};

template <class F, size_t... I>
constexpr bool kinds_match(const CommandInfo& info, std::index_sequence<I...>) {
  return (... && ArgKind<typename Shape<F>::template Param<I>>::accepts(info.args[I].type));
}

// True when F can serve `info`: one parameter per argument, of its kind, and a
// trailing Done only for an asynchronous command; the result type fits.
template <class F>
constexpr bool fits(const CommandInfo& info) {
  using S = Shape<F>;
  if (S::arity != info.args.size()) return false;
  if (S::deferred && !info.async) return false;
  if constexpr (S::deferred) {
    if (!std::is_void_v<typename S::Sig::Result>) return false;
  } else {
    if (!std::is_convertible_v<typename S::Sig::Result, Outcome>) return false;
  }
  return kinds_match<F>(info, std::make_index_sequence<S::arity>());
}

// Finds the value of argument `index` in `args`, checked for its kind's JSON
// form (a string for Text and Path, no NUL in a Path): nullptr and no error
// when an optional argument is absent; otherwise the whole refusal text.
std::optional<std::string> locate(const CommandInfo& info, size_t index, const json* args, const json*& found);
// The whole refusal text for a reason given by an argument's reader.
std::string refusal(const CommandInfo& info, size_t index, const std::string& reason);

template <class T>
bool read_arg(const CommandInfo& info, size_t index, const json* args, typename ArgKind<T>::Held& out,
              std::optional<std::string>& error) {
  const json* found = nullptr;
  if ((error = locate(info, index, args, found))) return false;
  if (auto reason = ArgKind<T>::read(found, out)) {
    error = refusal(info, index, *reason);
    return false;
  }
  return true;
}

// Reads the arguments of `info` for F, in table order, and runs F with them.
// Answers the refusal of the first argument that cannot be read instead.
template <class F, size_t... I>
void read_and_run(const CommandInfo& info, const F& body, const json* args, const Resolver& resolve,
                  std::index_sequence<I...>) {
  using S = Shape<F>;
  (void)args;  // commands without arguments read nothing
  std::tuple<typename ArgKind<typename S::template Param<I>>::Held...> held{};
  std::optional<std::string> error;
  if (!(... && read_arg<typename S::template Param<I>>(info, I, args, std::get<I>(held), error))) {
    resolve(false, *error);
    return;
  }
  if constexpr (S::deferred) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Done done = [resolve, answered](Outcome out) {
      if (!answered->exchange(true)) resolve(out.ok, std::move(out.payload));
    };
    try {
      body(ArgKind<typename S::template Param<I>>::get(std::get<I>(held))..., done);
    } catch (const std::exception& e) {
      done(Outcome::error(e.what()));
    }
  } else {
    Outcome out;
    try {
      out = body(ArgKind<typename S::template Param<I>>::get(std::get<I>(held))...);
    } catch (const std::exception& e) {
      out = Outcome::error(e.what());
    }
    resolve(out.ok, std::move(out.payload));
  }
}

template <class F, size_t... I>
std::optional<std::string> read_only(const CommandInfo& info, const json* args, std::index_sequence<I...>) {
  using S = Shape<F>;
  std::tuple<typename ArgKind<typename S::template Param<I>>::Held...> held{};
  std::optional<std::string> error;
  (void)args;
  (void)(... && read_arg<typename S::template Param<I>>(info, I, args, std::get<I>(held), error));
  return error;
}

// A command name as a template argument: r.bind<"list_fonts">(...).
template <size_t N>
struct CommandName {
  char text[N]{};
  consteval CommandName(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

}  // namespace detail

class Registry {
 public:
  // Binds `body` to a name of the command table; the name, the count and the
  // kinds of the parameters are checked when this compiles. Throws
  // std::logic_error when the name is already bound.
  template <detail::CommandName Name, class F>
  void bind(F body) {
    constexpr const CommandInfo* info = find_command(Name.view());
    static_assert(info != nullptr, "the name is not in the command table");
    static_assert(detail::fits<F>(*info),
                  "the body's parameters do not match the command table (count, kinds, order, or a Done for a "
                  "synchronous command)");
    add(*info, std::move(body));
  }

  // The same with a name known only at run time: throws std::logic_error when
  // the name is not in the table, already bound, or the body does not fit.
  template <class F>
  void bind(std::string_view name, F body) {
    const CommandInfo* info = find_command(name);
    if (info == nullptr) throw std::logic_error("command not in the table: " + std::string(name));
    if (!detail::fits<F>(*info)) throw std::logic_error("body does not fit the command: " + std::string(name));
    add(*info, std::move(body));
  }

  // Reads the arguments of a bound command out of `args` (null when the call
  // carried raw bytes) without running its body. Returns the error text of a
  // refused argument, or nothing. Throws std::logic_error for an unbound name.
  std::optional<std::string> check_args(std::string_view name, const json* args) const;

  // Handles one call. Returns false (not handled, resolver untouched) when the
  // name is not registered; the caller then answers "Command {} not found".
  // Synchronous commands answer before this returns; asynchronous ones are
  // posted to `runner` and answer from its thread.
  bool dispatch_command(const std::string& name, std::shared_ptr<const json> args, TaskRunner& runner,
                        Resolver resolve) const;

  // True when `name` is registered (in the table and bound).
  bool has(std::string_view name) const;

 private:
  struct Entry {
    const CommandInfo* info;
    std::function<void(const json* args, const Resolver& resolve)> run;
    std::function<std::optional<std::string>(const json* args)> check;
  };

  template <class F>
  void add(const CommandInfo& info, F body) {
    using Seq = std::make_index_sequence<detail::Shape<F>::arity>;
    const CommandInfo* at = &info;
    add_entry(Entry{at,
                    [at, body = std::move(body)](const json* args, const Resolver& resolve) {
                      detail::read_and_run(*at, body, args, resolve, Seq());
                    },
                    [at](const json* args) { return detail::read_only<F>(*at, args, Seq()); }});
  }
  void add_entry(Entry e);
  const Entry* find(std::string_view name) const;
  std::vector<Entry> entries_;
};

// The answer for a path argument that holds a NUL byte (the whole error text).
std::string nul_path_refusal();

// The text the bridge answers for an unregistered name.
std::string not_found_text(const std::string& name);

// Binds every body the back end has; called once at start-up (commands.cpp).
// Bodies that report progress emit their events through `app`.
void register_all_commands(Registry& r, AppHandle& app);

}  // namespace rm
