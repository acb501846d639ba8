// Test support: calls dispatched as the page makes them (without waiting for
// their answers), and the answers as they come in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/worker_pool.h"
#include "testing/support.h"

namespace rm::testing {

class DispatchedCalls {
 public:
  // Dispatches `name` with `args` on the program's worker pool; the answer is
  // kept. False when the name is not registered.
  bool dispatch(const std::string& name, const json& args) {
    return registry().dispatch_command(name, std::make_shared<const json>(args), worker_runner(), resolver());
  }
  Resolver resolver() {
    return [this](bool ok, const std::string& payload) {
      std::lock_guard<std::mutex> lock(m_);
      got_.push_back({ok, payload});
      cv_.notify_all();
    };
  }
  size_t answered() {
    std::lock_guard<std::mutex> lock(m_);
    return got_.size();
  }
  // Waits until `n` answers came; returns them in order of arrival.
  std::vector<Outcome> wait_for(size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return got_.size() >= n; });
    return got_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Outcome> got_;
};

// More calls than the worker pool has threads.
inline size_t more_calls_than_workers() {
  const size_t workers = platform::WorkerPool::shared().size();
  return workers * 2 > 64 ? workers * 2 : 64;
}

// Calls get_system_gpus, which needs a free worker. Nothing when it is not
// answered within two minutes (a guard against workers held for good: the
// test then fails instead of hanging).
inline std::optional<Outcome> call_needing_a_worker() {
  auto answer = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> got = answer->get_future();
  registry().dispatch_command("get_system_gpus", std::make_shared<const json>(json::object()), worker_runner(),
                              [answer](bool ok, const std::string& payload) { answer->set_value(Outcome{ok, payload}); });
  if (got.wait_for(std::chrono::minutes(2)) != std::future_status::ready) return std::nullopt;
  return got.get();
}

}  // namespace rm::testing
