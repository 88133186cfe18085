#pragma once
// Laying many rows out in their stored order (schedule_in_order) on a few
// threads, with exactly the result of one call after another.
//
// A row's lay-out depends on its slots, the calendar and the open holes,
// and may close a hole, which changes what the rows after it see. So the
// rows handed in ahead are laid on other threads against the holes in force
// when they start, and a row is taken, in row order, from such a lay-out
// only when it was laid against holes equal to those the rows before it
// left; otherwise it is laid again on the calling thread. Once a row
// changed the holes, the rows laid after that are laid against the new
// ones.
//
// The threads are started by the constructor and joined by the destructor:
// nothing runs between calls of whoever holds one.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// How many threads a lay-out of many rows may use (the calling one
// included), and how many slots each further thread must have to be worth
// starting.
struct RowLayThreads {
  std::size_t count = 1;
  std::size_t least_slots_each = 2048;

  // The threads worth starting for `slots` slots in `rows` rows.
  std::size_t worth_for(std::size_t slots, std::size_t rows) const;
};

class RowsLaying {
 public:
  // `holes` are the holes in force before the first row is taken; `threads`
  // counts the calling thread (1: every row is laid when it is taken).
  RowsLaying(const TeamCalendar& cal, const OpenHoles& holes, std::size_t threads);
  ~RowsLaying();
  RowsLaying(const RowsLaying&) = delete;
  RowsLaying& operator=(const RowsLaying&) = delete;

  // Row `index` may be laid ahead. Its slots stay where they are, unchanged,
  // until the row is taken or this is destroyed.
  void lay_ahead(std::size_t index, std::span<const Slot> row);

  // Row `index` (the same slots) as schedule_in_order lays it against
  // `holes`, which it leaves as that call would.
  std::vector<Slot> take(std::size_t index, std::span<const Slot> row, OpenHoles& holes);

  // A taken row the caller has done with, freed on another thread.
  void let_go(std::vector<Slot> laid);

 private:
  enum class State { Queued, Running, Done, Failed };
  struct Ahead {
    std::span<const Slot> row;
    State state = State::Queued;
    std::shared_ptr<const OpenHoles> laid_among;
    std::vector<Slot> laid;
    OpenHoles left;
  };

  void work();
  // Lays the earliest queued row (the lock held on entry and on return).
  void lay_first_queued(std::unique_lock<std::mutex>& held);

  const TeamCalendar& cal_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  // The holes a row laid ahead is laid against when it starts.
  std::shared_ptr<const OpenHoles> holes_;
  std::set<std::size_t> queued_;
  std::vector<std::vector<Slot>> let_go_;
  std::unordered_map<std::size_t, Ahead> ahead_;
  std::vector<std::jthread> threads_;
};

}  // namespace tidemarrow
