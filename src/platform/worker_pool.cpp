/*
 * Runs posted tasks on a fixed set of threads that wait on one queue; the mutex covers the queue
 * and the stop flag but is released while a task runs.
 */
#include "platform/worker_pool.h"

#include <algorithm>

namespace rm::platform {

WorkerPool::WorkerPool(size_t threads) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(m_);
    q_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [this] { return stop_ || !q_.empty(); });
      // The wait ends with an empty queue only when stopping, so queued tasks still run.
      if (q_.empty()) return;
      task = std::move(q_.front());
      q_.pop_front();
    }
    task();
  }
}

WorkerPool& WorkerPool::shared() {
  // hardware_concurrency() may return 0; max then gives 16.
  static WorkerPool* pool = new WorkerPool(std::max<size_t>(16, 2 * std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace rm::platform
