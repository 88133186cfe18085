#pragma once
// A lock that many readers may hold at once and a writer alone, where a
// waiting writer goes before readers that come after it: a steady stream of
// readers never keeps a writer waiting for good. It meets the standard
// SharedMutex requirements, so std::unique_lock and std::shared_lock hold it.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tidemarrow {

class FairSharedMutex {
 public:
  FairSharedMutex() = default;
  FairSharedMutex(const FairSharedMutex&) = delete;
  FairSharedMutex& operator=(const FairSharedMutex&) = delete;

  void lock() {
    std::unique_lock held(mutex_);
    ++writers_waiting_;
    writer_turn_.wait(held, [&] { return !writing_ && readers_ == 0; });
    --writers_waiting_;
    writing_ = true;
  }
  bool try_lock() {
    std::lock_guard held(mutex_);
    if (writing_ || readers_ != 0) return false;
    writing_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard held(mutex_);
      writing_ = false;
    }
    writer_turn_.notify_one();
    reader_turn_.notify_all();
  }

  void lock_shared() {
    std::unique_lock held(mutex_);
    reader_turn_.wait(held, [&] { return !writing_ && writers_waiting_ == 0; });
    ++readers_;
  }
  bool try_lock_shared() {
    std::lock_guard held(mutex_);
    if (writing_ || writers_waiting_ != 0) return false;
    ++readers_;
    return true;
  }
  void unlock_shared() {
    bool last = false;
    {
      std::lock_guard held(mutex_);
      last = --readers_ == 0;
    }
    if (last) writer_turn_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable writer_turn_;
  std::condition_variable reader_turn_;
  std::size_t readers_ = 0;
  std::size_t writers_waiting_ = 0;
  bool writing_ = false;
};

}  // namespace tidemarrow
