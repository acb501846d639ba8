/*
 * Turns a callback-style command dispatch into a blocking call, on a given registry or one shared
 * by the process.
 */
#include "testing/support.h"

#include <future>
#include <memory>

namespace rm::testing {

const Registry& registry() {
  // Never deleted, so it outlives static destruction at exit.
  static Backend* shared = new Backend();
  return shared->registry;
}

Outcome call(const Registry& r, const std::string& name, const json& args) {
  // The callback shares ownership, since get() can return while set_value is still finishing on a
  // worker.
  auto done = std::make_shared<std::promise<Outcome>>();
  auto fut = done->get_future();
  bool handled = r.dispatch_command(name, std::make_shared<const json>(args), worker_runner(),
                                    [done](bool ok, const std::string& payload) {
                                      done->set_value(Outcome{ok, payload});
                                    });
  if (!handled) return Outcome::error(not_found_text(name));
  return fut.get();
}

Outcome call(const std::string& name, const json& args) { return call(registry(), name, args); }

}  // namespace rm::testing
