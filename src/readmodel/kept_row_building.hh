#pragma once
// Building kept rows: each row's shown slots versioned, labelled and
// written as JSON text (see kept_timeline.hh). A row is built from its own
// slots, the calendar and the history cut alone, so a rebuild of every row
// spreads the rows over a few threads; each row's text, version and prints
// are the ones one thread writes, and the rows are handed on in the order
// they were given.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "readmodel/kept_answer.hh"
#include "readmodel/kept_comments.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

// How many threads a rebuild of many rows may use (the calling one
// included), and how many shown slots each further thread must have to be
// worth starting. Threads are started for a rebuild and joined before it
// returns: nothing runs between calls.
struct RowTextThreads {
  std::size_t count = 1;
  std::size_t least_slots_each = 2048;

  // What this machine offers to the process, at most four.
  static RowTextThreads of_machine();
};

// One row to build: its id and its shown slots as stored, in the row's
// order. The slots are labelled where they lie.
struct RowToBuild {
  std::string_view row_id;
  std::vector<Slot*> slots;
};

// A built row, with the shown slots that carry comments (kept_comments
// hears of them from the caller, in the rows' order).
struct BuiltRow {
  std::shared_ptr<const KeptRow> row;
  std::vector<const Slot*> commented;
};

BuiltRow build_kept_row(const TeamCalendar& cal, ZonedMs cut_ms, const KeptComments& comments,
                        const std::vector<Slot*>& stored);

// Builds every row of `rows` and hands each to `take` on the calling
// thread, in the order of `rows`, as soon as it and the rows before it are
// built; the other threads build on meanwhile, so that what `take` does
// with a row (keep it, free its slots where they were made) overlaps the
// building of the rest. The slots of a row handed on are no longer read.
void build_kept_rows(const TeamCalendar& cal, ZonedMs cut_ms, const KeptComments& comments,
                     const std::vector<RowToBuild>& rows, const RowTextThreads& threads,
                     const std::function<void(const RowToBuild&, BuiltRow)>& take);

}  // namespace tidemarrow::db
