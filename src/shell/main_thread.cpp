#include "shell/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace rm::shell {

namespace {
std::atomic<std::thread::id> main_id{};
}  // namespace

void bind_main_thread() { main_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_id.load() == std::this_thread::get_id(); }

void on_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  // An idle source of the default context runs where that context is
  // iterated: the main loop. (g_main_context_invoke would run `fn` on this
  // very thread whenever the main loop does not hold the context just then.)
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace rm::shell
