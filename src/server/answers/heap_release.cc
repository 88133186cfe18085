#include "server/answers/heap_release.hh"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace tidemarrow::server {
namespace {

// The resident memory of the process not mapped from files, in bytes.
std::optional<std::size_t> own_resident_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return std::nullopt;
  unsigned long size = 0, resident = 0, shared = 0;
  const int read = std::fscanf(statm, "%lu %lu %lu", &size, &resident, &shared);
  std::fclose(statm);
  if (read != 3 || shared > resident) return std::nullopt;
  return static_cast<std::size_t>(resident - shared) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// What own_resident_bytes answered right after the last trim.
std::atomic<std::size_t> resident_after_trim{0};

void trim_now() {
  (void)malloc_trim(0);
  resident_after_trim.store(own_resident_bytes().value_or(0));
}

// Trims on a thread of its own, so that no reply waits for it: the next
// request on a kept-alive connection would otherwise wait for the trim
// after the one before. Asks that come while it trims are one more trim.
class Trimmer {
 public:
  Trimmer() : thread_([this] { run(); }) {}
  ~Trimmer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Trimmer(const Trimmer&) = delete;
  Trimmer& operator=(const Trimmer&) = delete;

  void ask() {
    {
      const std::lock_guard lock(mutex_);
      asked_ = true;
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return asked_ || stopping_; });
      if (stopping_) return;
      asked_ = false;
      lock.unlock();
      trim_now();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

void tune_heap() {
  (void)mallopt(M_ARENA_MAX, kHeapArenas);
  (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
}

void release_freed_memory() { trim_now(); }

void release_freed_memory_if_grown() {
  const std::optional<std::size_t> now = own_resident_bytes();
  static Trimmer trimmer;
  // Unknown: trimmed as before.
  if (!now) return trimmer.ask();
  // Memory handed back since (a large block mapped on its own, freed) lowers
  // the mark, so that what grows after it counts from there.
  std::size_t mark = resident_after_trim.load();
  while (*now < mark && !resident_after_trim.compare_exchange_weak(mark, *now)) {
  }
  if (*now < mark + kTrimAfterGrowthBytes) return;
  trimmer.ask();
}

}  // namespace tidemarrow::server
