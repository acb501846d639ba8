/*
 * Carries a page call from its name to the bound body. dispatch_command finds the entry, then runs
 * it at once or posts it to a runner; the entry's own closure reads the arguments through locate
 * and the typed readers before the body starts. Binding has to be finished before calls are
 * dispatched, because posted tasks keep a pointer into entries_, and adding an entry may move the
 * vector's storage.
 */
#include "main/registry.h"

#include <limits>
#include <stdexcept>

#include "main/json_text.h"
#include "platform/worker_pool.h"

namespace rm {

// ---- argument reading -------------------------------------------------------

namespace detail {

namespace {
// The max passed in must fit T, or the cast would drop high bits.
template <class T>
std::optional<std::string> read_whole(const json& v, uint64_t max, const char* expected, T& out) {
  json n;
  if (auto err = read_unsigned(v, max, expected, n)) return err;
  out = static_cast<T>(n.get<uint64_t>());
  return std::nullopt;
}
}  // namespace

std::optional<std::string> read_u32(const json& v, uint32_t& out) {
  return read_whole(v, std::numeric_limits<uint32_t>::max(), "u32", out);
}

std::optional<std::string> read_u64(const json& v, uint64_t& out) {
  return read_whole(v, std::numeric_limits<uint64_t>::max(), "u64", out);
}

// Whole numbers are accepted too: 5 reads as 5.0. Integers beyond 2^53 may be rounded.
std::optional<std::string> read_f64(const json& v, double& out) {
  if (!v.is_number()) return invalid_type(v, "f64");
  out = v.get<double>();
  return std::nullopt;
}

// For example: "invalid args `timeMs` for command `get_video_frame`: invalid type: null, expected
// f64".
std::string refusal(const CommandInfo& info, size_t index, const std::string& reason) {
  return std::string("invalid args `") + info.args[index].key + "` for command `" + info.name + "`: " + reason;
}

std::optional<std::string> locate(const CommandInfo& info, size_t index, const json* args, const json*& found) {
  const ArgSpec& spec = info.args[index];
  found = nullptr;
  if (args == nullptr) {
    return refusal(info, index,
                   std::string("command ") + info.name + " expected a value for key " + spec.key +
                       " but the IPC call used a bytes payload");
  }
  // Arguments that are not an object, such as an array, leave found null and are treated as a
  // missing key.
  if (args->is_object()) {
    auto it = args->find(spec.key);
    if (it != args->end()) found = &*it;
  }
  if (found == nullptr) {
    // Success with found still null tells the reader that the optional value is absent.
    if (spec.type == ArgType::OptU32) return std::nullopt;
    return refusal(info, index, std::string("command ") + info.name + " missing required key " + spec.key);
  }
  if (spec.type == ArgType::Text || spec.type == ArgType::Path) {
    if (!found->is_string()) return refusal(info, index, invalid_type(*found, "a string"));
    // This text is returned whole, without the "invalid args" prefix of the other refusals.
    if (spec.type == ArgType::Path && found->get_ref<const std::string&>().find('\0') != std::string::npos)
      return nul_path_refusal();
  }
  return std::nullopt;
}

}  // namespace detail

// ---- Registry ---------------------------------------------------------------

void Registry::add_entry(Entry e) {
  // Checked before the push, so a second binding throws and the first stays in place.
  if (find(e.info->name) != nullptr) throw std::logic_error(std::string("command bound twice: ") + e.info->name);
  entries_.push_back(std::move(e));
}

const Registry::Entry* Registry::find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (name == e.info->name) return &e;
  return nullptr;
}

bool Registry::has(std::string_view name) const { return find(name) != nullptr; }

std::optional<std::string> Registry::check_args(std::string_view name, const json* args) const {
  const Entry* e = find(name);
  if (e == nullptr) throw std::logic_error("command not bound: " + std::string(name));
  return e->check(args);
}

bool Registry::dispatch_command(const std::string& name, std::shared_ptr<const json> args, TaskRunner& runner,
                                Resolver resolve) const {
  const Entry* e = find(name);
  if (e == nullptr) return false;
  if (!e->info->async) {
    e->run(args.get(), resolve);
    return true;
  }
  // The task shares ownership of the arguments, since the readers keep pointers to their strings
  // rather than copies; they must outlive the body's run.
  runner.post([e, args = std::move(args), resolve = std::move(resolve)]() { e->run(args.get(), resolve); });
  return true;
}

std::string nul_path_refusal() { return "Invalid path: it contains a NUL byte"; }

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

namespace {
class PoolRunner : public TaskRunner {
 public:
  void post(std::function<void()> task) override { platform::WorkerPool::shared().post(std::move(task)); }
};
}  // namespace

TaskRunner& worker_runner() {
  // One runner serves the whole program; it holds no state and forwards each task to the shared
  // pool.
  static PoolRunner runner;
  return runner;
}

}  // namespace rm
