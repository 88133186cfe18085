#include "readmodel/staged_rows.hh"

#include <algorithm>
#include <exception>
#include <system_error>
#include <tuple>
#include <utility>

#include "readmodel/snapshot_loading.hh"

namespace tidemarrow::db {

StagedRows::StagedRows(std::shared_ptr<const TeamCalendar> calendar, ZonedMs cut_ms, const KeptComments& comments,
                       const RowTextThreads& threads)
    : calendar_(std::move(calendar)), cut_ms_(cut_ms), comments_(comments) {
  // The caller's thread runs the pass: the rows are built by the others,
  // or by the caller as it hands them in when there are none.
  for (std::size_t t = 1; t < threads.count; ++t) {
    try {
      helpers_.emplace_back([this] { help(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

StagedRows::~StagedRows() {
  {
    std::lock_guard held(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  helpers_.clear();
}

void StagedRows::take(const std::string& row_id, std::vector<Slot> stored) {
  Job job{row_id, std::move(stored), 0};
  {
    std::lock_guard held(mutex_);
    job.serial = ++next_serial_;
    last_serial_.insert_or_assign(row_id, job.serial);
    if (!helpers_.empty()) {
      queue_.push_back(std::move(job));
      changed_.notify_one();
      return;
    }
  }
  build(std::move(job));
}

void StagedRows::build(Job job) {
  try {
    // As a full rebuild lists a row's shown slots: from the cut on, by
    // (sort order, id), slots of one order and id in the order given.
    std::vector<Slot*> shown;
    shown.reserve(job.stored.size());
    for (Slot& s : job.stored) {
      if (is_shown_from(s.end_at, cut_ms_)) shown.push_back(&s);
    }
    const auto before = [](const Slot* a, const Slot* b) {
      return std::tie(a->sort_order, a->id) < std::tie(b->sort_order, b->id);
    };
    if (!std::is_sorted(shown.begin(), shown.end(), before)) std::stable_sort(shown.begin(), shown.end(), before);
    StagedRow staged;
    if (!shown.empty()) {
      BuiltRow built = build_kept_row(*calendar_, cut_ms_, comments_, shown);
      staged.row = std::move(built.row);
      staged.commented.reserve(built.commented.size());
      for (const Slot* s : built.commented) staged.commented.push_back(*s);
    }
    // The slots go now, off the lock.
    std::vector<Slot>().swap(job.stored);
    std::lock_guard held(mutex_);
    const auto last = last_serial_.find(job.row_id);
    if (last == last_serial_.end() || last->second != job.serial) return;
    if (staged.row) {
      rows_.insert_or_assign(std::move(job.row_id), std::move(staged));
    } else {
      rows_.erase(job.row_id);
    }
  } catch (...) {
    std::lock_guard held(mutex_);
    failed_ = true;
  }
}

void StagedRows::help() {
  std::unique_lock held(mutex_);
  for (;;) {
    changed_.wait(held, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++building_;
    held.unlock();
    build(std::move(job));
    held.lock();
    --building_;
    changed_.notify_all();
  }
}

bool StagedRows::finish() {
  std::unique_lock held(mutex_);
  changed_.wait(held, [this] { return queue_.empty() && building_ == 0; });
  return !failed_;
}

}  // namespace tidemarrow::db
