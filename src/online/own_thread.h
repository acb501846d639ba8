// Threads of their own for the online commands' network waits, so that a
// request that takes long (or never ends: requests have no time-out) holds
// no thread of the worker pool.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "main/registry.h"

namespace rm::online {

// Starts `work` on a new detached thread. Returns the operating system's
// error text when no thread can be started (`work` then never runs).
std::optional<std::string> start_own_thread(std::function<void()> work);

// Calls `work`; an exception becomes an error outcome with its text.
Outcome guarded(const std::function<Outcome()>& work);

// Runs `work` on a thread of its own and answers its outcome through `done`;
// when no thread can be started, `done` is answered at once with that error.
void answer_from_own_thread(std::function<Outcome()> work, Done done);

}  // namespace rm::online
