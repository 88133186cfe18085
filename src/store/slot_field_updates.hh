#pragma once
// The updates of a row's save for the slots the row already holds: each
// writes only the fields that change, and those of many slots that change
// the same fields go in one statement, which finds each slot by its rowid.
//
// An update keeps every index whose columns it does not set as it is, and
// a team-wide change moves most slots without touching their order, person
// or kind. One statement for many slots runs the same per-slot triggers
// and writes the same values as one statement each, and spares SQLite the
// work it does per statement (the statement journal, the trigger frames).
// Found by rowid, in rowid order, the slots are reached without the index
// of ids and the table's pages are walked in turn: a team-wide change
// touches more pages than the page cache holds, and updates in the order
// of their ids would read and spill pages at random.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.hh"
#include "store/row_store.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

class SlotFieldUpdates {
 public:
  // `s` is to be stored over `was`, a slot of the row whose stored values
  // read back exactly (`was.exact`), at `rowid` when that is known (else it
  // is found by its id): the fields that differ are written, at the latest
  // by flush(). Both must stay alive until then.
  void add(const Slot& s, const RowAsStored::Entry& was, std::optional<std::int64_t> rowid);
  // Writes every update added since the last flush. Call it before any
  // other write that could see or touch the same slots or rows' marks.
  Status flush(Connection& conn);

 private:
  struct Update {
    unsigned fields;
    const Slot* slot;
    std::optional<std::int64_t> rowid;
  };
  std::vector<Update> waiting_;
};

}  // namespace tidemarrow::db
