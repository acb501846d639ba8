// A fixed pool of worker threads running queued tasks in order of arrival.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rm::platform {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  ~WorkerPool();  // finishes queued tasks, then joins
  void post(std::function<void()> task);
  size_t size() const { return threads_.size(); }

  // The pool the program's asynchronous commands run on (created on first use,
  // never destroyed: the process may end while tasks still run).
  static WorkerPool& shared();

 private:
  void loop();
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace rm::platform
