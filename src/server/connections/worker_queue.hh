#pragma once
// The complete requests waiting for a worker, taken in the order they came
// except that one client may have only `share` of them served at once: the
// rest of its requests wait (they are never refused), and everyone else's
// go first. So a client that reads its replies slowly, or many people
// behind one address, hold at most their share of the workers.
//
//   WorkerQueue<Connection> queue(/*share=*/32);
//   queue.push(std::move(connection), "192.0.2.7");   // the accepting side
//   while (auto next = queue.pop()) { serve(*next); queue.done(next_key); }  // workers

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tidemarrow::server {

template <class Item>
class WorkerQueue {
 public:
  explicit WorkerQueue(std::size_t share) : share_(share == 0 ? 1 : share) {}
  WorkerQueue(const WorkerQueue&) = delete;
  WorkerQueue& operator=(const WorkerQueue&) = delete;

  struct Taken {
    std::unique_ptr<Item> item;
    std::string key;
  };

  void push(std::unique_ptr<Item> item, std::string key) {
    {
      std::lock_guard lock(mutex_);
      waiting_.emplace_back(std::move(key), std::move(item));
    }
    wake_.notify_one();
  }

  // The next request whose client is under its share; waits for one.
  // Nothing once the queue is shut down.
  Taken pop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (shut_down_) return {};
      for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        std::size_t& serving = in_service_[it->first];
        if (serving >= share_) continue;
        ++serving;
        Taken taken{std::move(it->second), std::move(it->first)};
        waiting_.erase(it);
        return taken;
      }
      wake_.wait(lock);
    }
  }

  // The request popped for `key` has been served.
  void done(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      const auto it = in_service_.find(key);
      if (it != in_service_.end() && --it->second == 0) in_service_.erase(it);
    }
    wake_.notify_one();
  }

  // Wakes every worker; the requests still waiting are dropped.
  void shut_down() {
    std::deque<std::pair<std::string, std::unique_ptr<Item>>> dropped;
    {
      std::lock_guard lock(mutex_);
      shut_down_ = true;
      dropped.swap(waiting_);
    }
    wake_.notify_all();
  }

 private:
  const std::size_t share_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, std::unique_ptr<Item>>> waiting_;
  std::map<std::string, std::size_t> in_service_;
  bool shut_down_ = false;
};

}  // namespace tidemarrow::server
