#pragma once
// A small fixed pool of threads for the asynchronous commands. Tasks run in
// the order they were posted (several at once); destroying the pool runs
// every task still queued, then joins the threads, so every posted call is
// answered.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tidemarrow::dispatch {

class WorkerPool {
 public:
  // At least one thread.
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task. A task should not throw; one that does is logged with
  // the crash tag and its thread goes on.
  void post(std::function<void()> task);

  std::size_t thread_count() const { return threads_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tidemarrow::dispatch
