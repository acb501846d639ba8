/*
 * Turns the callback style of dispatch_command into a blocking call: the resolve callback fulfils
 * a promise, and the caller waits on its future.
 */
#include "main/test_support.h"

#include <future>
#include <memory>

#include "platform/worker_pool.h"

namespace rm::testing {

const Registry& registry() {
  static Registry* r = [] {
    auto* reg = new Registry();
    register_all_commands(*reg);
    return reg;
  }();
  return *r;
}

Outcome call(const std::string& name, const json& args, CallContext ctx) {
  // Shared, because a promise cannot be copied but a callback stored in std::function must be.
  auto done = std::make_shared<std::promise<Outcome>>();
  auto fut = done->get_future();
  bool handled = registry().dispatch_command(name, std::make_shared<const json>(args), ctx,
                                             platform::WorkerPool::shared(),
                                             [done](bool ok, const std::string& payload) {
                                               done->set_value(Outcome{ok, payload});
                                             });
  // Has to return before get(), which would otherwise wait forever.
  if (!handled) return Outcome::error(not_found_text(name));
  return fut.get();
}

}  // namespace rm::testing
