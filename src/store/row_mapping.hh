#pragma once
// The one mapping between a stored `slots` row and a `Slot`. Columns are
// found by name, so the table's column order and any further columns do
// not matter. A failing required column fails the row; a failing optional
// column gives its default. `asana_modified_at`, `asana_waiting` and
// `done_at` are not part of a `Slot`: whoever needs them queries them.
//
// The times are read here, once: `start_at`, `end_at` and `deadline_at`
// hold the text form of base/time_text (an empty `deadline_at` is no
// deadline). A time whose text does not read fails the row with
// kUnreadableStoredTime, and with it every read of the row: such a slot
// would otherwise count as the start of 1970.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "base/times.hh"
#include "timeline/types/deadline.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// Where each mapped column sits in one query's result (-1: not there).
// Found once per statement, then used for every row.
struct SlotColumns {
  static SlotColumns of(const Statement& stmt);

  int id = -1, assignee_id = -1, row_id = -1, sort_order = -1, status = -1, title = -1, description = -1,
      duration_ms = -1, start_at = -1, end_at = -1, asana_gid = -1, deadline_at = -1, asana_path = -1, locked = -1,
      asana_due = -1, part_of = -1, delta = -1, estimate = -1, missed = -1, due_prev = -1;
};

// The fields of a Slot as the current result row holds them, read under
// the same rules as slot_from_row but without copying a text: valid until
// the statement steps again. The member names are the Slot's, so code
// written over one reads the other.
struct SlotRowView {
  std::string_view id;
  std::string_view assignee_id;
  std::string_view row_id;
  std::int64_t sort_order = 0;
  SlotStatus status = SlotStatus::Pending;
  std::string_view title;
  std::string_view description;
  Duration duration_ms;
  ZonedMs start_at;
  ZonedMs end_at;
  std::string_view asana_gid;
  Deadline deadline_at;
  std::string_view asana_path;
  bool locked = false;
  std::string_view asana_due;
  std::string_view part_of;
  std::string_view delta;
  bool estimate = false;
  std::int64_t missed = 0;
  std::string_view due_prev;

  bool is_offline() const { return !delta.empty(); }
};

// The current row of a query over `slots` as a view; fails where
// slot_from_row fails.
Result<SlotRowView> slot_view_from_row(const Statement& row, const SlotColumns& columns);
// The view's texts copied into a Slot.
Slot slot_from_view(const SlotRowView& view);

// The current row of a query over `slots` as a Slot. A status text that
// gives no status reads as pending.
Result<Slot> slot_from_row(const Statement& row);
Result<Slot> slot_from_row(const Statement& row, const SlotColumns& columns);

// Every result row that maps, in result order. Rows that do not map are left
// out and a failure while fetching ends the list; a row whose time does not
// read fails the whole read with kUnreadableStoredTime.
Result<std::vector<Slot>> collect_slots(Statement& stmt);
// The same rows under the same rules, each copied into the Slot that
// `place` gives for it (a new one, in a list of the caller's).
Status collect_slots_in_place(Statement& stmt, const std::function<Slot&(const SlotRowView&)>& place);

// Whether a failed mapping is the one of a time that does not read, which
// fails a whole read where other faults of a row leave the row out.
bool is_unreadable_time(const Error& e);

// A stored time column's value; kUnreadableStoredTime when it does not read.
Result<ZonedMs> stored_time(std::string_view text);
// A stored deadline column's value: empty or blank text is none.
Result<Deadline> stored_deadline(std::string_view text);
// The texts the store writes for a time and a deadline (empty for none).
std::string stored_time_text(ZonedMs t);
std::string stored_deadline_text(const Deadline& d);

// The other way: stores a new slot as a row of `slots` with all twenty
// mapped columns, under `row_id` (the slot's own rowId is not used); `locked`
// and `estimate` as 0 or 1. The columns outside the record take their
// defaults.
Status insert_slot(Connection& conn, const Slot& slot, std::string_view row_id);

}  // namespace tidemarrow::db
