/*
 * Runs posted tasks on threads that share one queue and a stop flag, both guarded by one mutex,
 * with a condition variable to wake idle threads.
 */
#include "app/dispatch/worker_pool.hh"

#include <exception>
#include <string>

#include "base/crash_handler.hh"

namespace tidemarrow::dispatch {

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Every idle thread has to wake and see the flag; one left asleep would block its join forever.
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Drain before stopping: a queued call still gets its answer.
      if (queue_.empty()) return;
      // The task is taken out under the lock but runs after its release, so other threads go on
      // meanwhile and a task may itself post.
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // An exception that left the thread's function would end the whole process through
    // std::terminate.
    try {
      task();
    } catch (const std::exception& e) {
      log_panic(std::string("worker task: ") + e.what());
    } catch (...) {
      log_panic("worker task");
    }
  }
}

}  // namespace tidemarrow::dispatch
