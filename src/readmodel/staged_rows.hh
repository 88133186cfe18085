#pragma once
// The kept rows of a team-wide change, built while its pass stores them.
// The pass hands each row's stored slots over as it stores the row; they
// are built into kept rows (text, version, prints) on a few threads beside
// the pass and let go at once, so the team never stands as one vector of
// slots beside the old rows, and the answer after the change has its rows
// built already. A row is built from its own slots, the calendar and the
// history cut alone (kept_row_building), so what is built here is what a
// full rebuild from the file would build, as long as the file still holds
// what the pass stored: the kept timeline takes the rows only then (see
// KeptTimeline::keep_staged_rows).

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "readmodel/kept_comments.hh"
#include "readmodel/kept_row_building.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

// One row built, with copies of its shown slots that carry comments (the
// slots themselves are let go once it is built).
struct StagedRow {
  std::shared_ptr<const KeptRow> row;
  std::vector<Slot> commented;
};

class StagedRows {
 public:
  // Rows built by `calendar` with the history cut `cut_ms`, asking
  // `comments` (read only, and left alone by every other caller until
  // finish) which slots carry comments. `threads` counts the caller's own:
  // one more than the threads started beside it.
  StagedRows(std::shared_ptr<const TeamCalendar> calendar, ZonedMs cut_ms, const KeptComments& comments,
             const RowTextThreads& threads);
  StagedRows(const StagedRows&) = delete;
  StagedRows& operator=(const StagedRows&) = delete;
  // Joins the threads: nothing runs past the staging's owner.
  ~StagedRows();

  // A row's stored slots, all of them, in the row's order: only those from
  // the history cut on are shown. A row handed twice is built from the
  // slots handed last.
  void take(const std::string& row_id, std::vector<Slot> stored);
  // Waits for every row handed in. False when a build failed: the rows
  // are then of no use.
  bool finish();

  const std::shared_ptr<const TeamCalendar>& calendar() const { return calendar_; }
  ZonedMs cut_ms() const { return cut_ms_; }
  // The rows with a shown slot, by id; valid once finish said true.
  std::map<std::string, StagedRow, std::less<>>& rows() { return rows_; }

 private:
  struct Job {
    std::string row_id;
    std::vector<Slot> stored;
    std::uint64_t serial = 0;
  };
  void build(Job job);
  void help();

  std::shared_ptr<const TeamCalendar> calendar_;
  ZonedMs cut_ms_;
  const KeptComments& comments_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  std::size_t building_ = 0;
  bool closing_ = false;
  bool failed_ = false;
  std::uint64_t next_serial_ = 0;
  // The serial of the last handing of each row, so that a later one wins.
  std::map<std::string, std::uint64_t, std::less<>> last_serial_;
  std::map<std::string, StagedRow, std::less<>> rows_;
  std::vector<std::jthread> helpers_;
};

}  // namespace tidemarrow::db
