#include "main/registry.h"

#include <atomic>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "main/json_text.h"

namespace rm {

// ---- Args -----------------------------------------------------------------

const json& Args::get(const std::string& key) const {
  if (auto r = refs_.find(key); r != refs_.end()) return *r->second;
  auto it = values_.find(key);
  if (it == values_.end()) throw std::logic_error("argument not declared: " + key);
  return it->second;
}

const std::string& Args::text(const std::string& key) const { return get(key).get_ref<const std::string&>(); }
uint32_t Args::u32(const std::string& key) const { return static_cast<uint32_t>(get(key).get<uint64_t>()); }
uint64_t Args::u64(const std::string& key) const { return get(key).get<uint64_t>(); }
double Args::f64(const std::string& key) const { return get(key).get<double>(); }
std::optional<uint32_t> Args::opt_u32(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.is_null()) return std::nullopt;
  return static_cast<uint32_t>(it->second.get<uint64_t>());
}
const json& Args::any(const std::string& key) const { return get(key); }

// ---- argument reading -------------------------------------------------------

namespace {

std::optional<std::string> read_one(const ArgSpec& spec, const json& v, json& out) {
  switch (spec.type) {
    case ArgType::U32:
    case ArgType::OptU32:
      if (spec.type == ArgType::OptU32 && v.is_null()) {
        out = nullptr;
        return std::nullopt;
      }
      return read_unsigned(v, std::numeric_limits<uint32_t>::max(), "u32", out);
    case ArgType::U64:
      return read_unsigned(v, std::numeric_limits<uint64_t>::max(), "u64", out);
    case ArgType::F64:
      if (!v.is_number()) return invalid_type(v, "f64");
      out = v.get<double>();
      return std::nullopt;
    case ArgType::ProjectSettings:
      return read_project_settings(v, out);
    case ArgType::Text:  // read by reference in read_args
    case ArgType::Path:
    case ArgType::Any:
      break;
  }
  return std::string("unknown argument type");
}

}  // namespace

std::optional<std::string> Registry::read_args(const CommandInfo& info, const json* args, Args& out) {
  for (const ArgSpec& spec : info.args) {
    const std::string key = spec.key;
    auto refuse = [&](const std::string& reason) {
      return "invalid args `" + key + "` for command `" + info.name + "`: " + reason;
    };
    if (args == nullptr) {
      return refuse(std::string("command ") + info.name + " expected a value for key " + key +
                    " but the IPC call used a bytes payload");
    }
    const json* found = nullptr;
    if (args->is_object()) {
      auto it = args->find(key);
      if (it != args->end()) found = &*it;
    }
    if (found == nullptr) {
      if (spec.type == ArgType::OptU32) {
        out.set(key, nullptr);
        continue;
      }
      return refuse(std::string("command ") + info.name + " missing required key " + key);
    }
    if (spec.type == ArgType::Text || spec.type == ArgType::Path || spec.type == ArgType::Any) {
      if (spec.type != ArgType::Any && !found->is_string()) return refuse(invalid_type(*found, "a string"));
      if (spec.type == ArgType::Path && found->get_ref<const std::string&>().find('\0') != std::string::npos)
        return nul_path_refusal();
      out.refer(key, found);
      continue;
    }
    json value;
    if (auto err = read_one(spec, *found, value)) return refuse(*err);
    out.set(key, std::move(value));
  }
  return std::nullopt;
}

// ---- Registry ---------------------------------------------------------------

void Registry::add(std::string_view name, Body body, DeferredBody deferred) {
  for (const Entry& e : entries_)
    if (name == e.info->name) throw std::logic_error("command bound twice: " + std::string(name));
  for (const CommandInfo& info : command_table()) {
    if (name == info.name) {
      if (deferred && !info.async) throw std::logic_error("a synchronous command cannot answer later: " + std::string(name));
      entries_.push_back({&info, std::move(body), std::move(deferred)});
      return;
    }
  }
  throw std::logic_error("command not in the table: " + std::string(name));
}

void Registry::bind(std::string_view name, Body body) { add(name, std::move(body), nullptr); }

void Registry::bind_deferred(std::string_view name, DeferredBody body) { add(name, nullptr, std::move(body)); }

const Registry::Entry* Registry::find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (name == e.info->name) return &e;
  return nullptr;
}

bool Registry::has(std::string_view name) const { return find(name) != nullptr; }

std::string nul_path_refusal() { return "Invalid path: it contains a NUL byte"; }

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

namespace {
void run_call(const CommandInfo& info, const Body& body, const DeferredBody& deferred, const json* args,
              CallContext ctx, const Resolver& resolve) {
  Args read;
  if (auto err = Registry::read_args(info, args, read)) {
    resolve(false, *err);
    return;
  }
  if (deferred) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Done done = [resolve, answered](Outcome out) {
      if (!answered->exchange(true)) resolve(out.ok, out.payload);
    };
    try {
      deferred(read, ctx, done);
    } catch (const std::exception& e) {
      done(Outcome::error(e.what()));
    }
    return;
  }
  Outcome out;
  try {
    out = body(read, ctx);
  } catch (const std::exception& e) {
    out = Outcome::error(e.what());
  }
  resolve(out.ok, out.payload);
}
}  // namespace

bool Registry::dispatch_command(const std::string& name, std::shared_ptr<const json> args,
                                CallContext ctx, TaskRunner& runner, Resolver resolve) const {
  const Entry* e = find(name);
  if (e == nullptr) return false;
  if (!e->info->async) {
    run_call(*e->info, e->body, e->deferred, args.get(), ctx, resolve);
    return true;
  }
  runner.post([e, args = std::move(args), ctx, resolve = std::move(resolve)]() {
    run_call(*e->info, e->body, e->deferred, args.get(), ctx, resolve);
  });
  return true;
}

}  // namespace rm
