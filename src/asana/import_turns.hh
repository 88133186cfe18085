#pragma once
// The managed state that lets one Asana import run at a time. A second one
// started while the first runs is refused at once: it would hold a worker
// while it waited, and the baselines it read beforehand would be stale by
// the time it applied.

#include <mutex>

namespace tidemarrow {

class AsanaImportTurns {
 public:
  // Holds the turn while it lives; owns_lock() is false when another
  // import has it.
  std::unique_lock<std::mutex> try_take() { return std::unique_lock<std::mutex>(mutex_, std::try_to_lock); }

 private:
  std::mutex mutex_;
};

}  // namespace tidemarrow
