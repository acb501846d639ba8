#include "online/own_thread.h"

#include <system_error>
#include <thread>

#include "platform/text.h"

namespace rm::online {

std::optional<std::string> start_own_thread(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    return platform::os_error_text(e.code().value());
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

Outcome guarded(const std::function<Outcome()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return Outcome::error(e.what());
  }
}

void answer_from_own_thread(std::function<Outcome()> work, Done done) {
  // `done` is shared between the thread and this caller: when the thread
  // cannot start, the moved-from function object is not used.
  auto shared_done = std::make_shared<Done>(std::move(done));
  auto err = start_own_thread([work = std::move(work), shared_done] { (*shared_done)(guarded(work)); });
  if (err) (*shared_done)(Outcome::error(*err));
}

}  // namespace rm::online
