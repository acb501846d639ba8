// Work handed to the GTK main loop.
#pragma once

#include <functional>

namespace shell {

// Runs `fn` on the main thread (at once when already there).
void on_main(std::function<void()> fn);

}  // namespace shell
