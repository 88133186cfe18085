#include "timeline/math/pass/rows_laying.hh"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "timeline/math/pass/scheduling_pass_entry.hh"

namespace tidemarrow {

std::size_t RowLayThreads::worth_for(std::size_t slots, std::size_t rows) const {
  const std::size_t worth = std::max<std::size_t>(1, slots / std::max<std::size_t>(1, least_slots_each));
  return std::max<std::size_t>(1, std::min({count, worth, rows}));
}

RowsLaying::RowsLaying(const TeamCalendar& cal, const OpenHoles& holes, std::size_t threads)
    : cal_(cal), holes_(std::make_shared<const OpenHoles>(holes)) {
  if (threads <= 1) return;
  threads_.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    // A thread that cannot be started leaves its rows to the others, and in
    // the end to the calling thread.
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

void RowsLaying::let_go(std::vector<Slot> laid) {
  if (threads_.empty()) return;
  {
    std::lock_guard held(mutex_);
    let_go_.push_back(std::move(laid));
  }
  changed_.notify_one();
}

RowsLaying::~RowsLaying() {
  {
    std::lock_guard held(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  threads_.clear();
}

void RowsLaying::lay_ahead(std::size_t index, std::span<const Slot> row) {
  if (threads_.empty()) return;
  {
    std::lock_guard held(mutex_);
    auto [it, added] = ahead_.try_emplace(index);
    if (!added) return;
    it->second.row = row;
    queued_.insert(index);
  }
  changed_.notify_one();
}

void RowsLaying::work() {
  std::unique_lock held(mutex_);
  for (;;) {
    changed_.wait(held, [&] { return stopping_ || !queued_.empty() || !let_go_.empty(); });
    if (stopping_) return;
    if (!queued_.empty()) {
      lay_first_queued(held);
    } else {
      std::vector<std::vector<Slot>> freed = std::move(let_go_);
      let_go_.clear();
      held.unlock();
      freed.clear();
      held.lock();
    }
  }
}

void RowsLaying::lay_first_queued(std::unique_lock<std::mutex>& held) {
  // The earliest row first: the calling thread takes them in that order.
  const std::size_t index = *queued_.begin();
  queued_.erase(queued_.begin());
  Ahead& row = ahead_.at(index);
  row.state = State::Running;
  std::shared_ptr<const OpenHoles> among = holes_;
  const std::span<const Slot> slots = row.row;
  held.unlock();
  OpenHoles left = *among;
  std::optional<std::vector<Slot>> laid;
  // A row that fails here (out of memory) is laid again when taken, where
  // its failure reaches the caller.
  try {
    laid = schedule_in_order(cal_, left, slots);
  } catch (...) {
  }
  held.lock();
  if (laid) {
    row.laid = std::move(*laid);
    row.left = std::move(left);
    row.laid_among = std::move(among);
    row.state = State::Done;
  } else {
    row.state = State::Failed;
  }
  changed_.notify_all();
}

std::vector<Slot> RowsLaying::take(std::size_t index, std::span<const Slot> row, OpenHoles& holes) {
  std::optional<std::vector<Slot>> laid;
  if (!threads_.empty()) {
    std::unique_lock held(mutex_);
    if (auto it = ahead_.find(index); it != ahead_.end()) {
      Ahead& ahead = it->second;
      // While another thread lays this row, this one lays a later one.
      while (ahead.state == State::Running) {
        if (queued_.empty()) {
          changed_.wait(held);
        } else {
          lay_first_queued(held);
        }
      }
      if (ahead.state == State::Done && *ahead.laid_among == holes) {
        laid = std::move(ahead.laid);
        holes = std::move(ahead.left);
      }
      if (ahead.state == State::Queued) queued_.erase(index);
      ahead_.erase(it);
    }
  }
  if (!laid) laid = schedule_in_order(cal_, holes, row);
  if (!threads_.empty()) {
    std::lock_guard held(mutex_);
    // The rows laid from here on see the holes as this row left them.
    if (!(*holes_ == holes)) holes_ = std::make_shared<const OpenHoles>(holes);
  }
  return std::move(*laid);
}

}  // namespace tidemarrow
