#pragma once
// Writing re-planned rows back. The engine computes the whole new content of
// a row in memory; `save_slots` stores it as that row's content, the only
// way a row is written. The other three are built around it.
//
// All four run on the connection of a held DbState lock and never take the
// lock themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/row_store.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/types/time_json.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {
struct RowLayThreads;
}  // namespace tidemarrow

namespace tidemarrow::db {

// The last instant a slot time may take, 9999-12-31T23:59:59.999: a later
// one is written with a year of five digits, which no reader of the page
// or of the stored file takes.
inline constexpr ZonedMs kLatestSlotTime{253'402'300'799'999};
inline constexpr std::string_view kEndsAfterLastYear = "A slot can't end after the year 9999";

// kEndsAfterLastYear when a slot of `start` and `length` (at least a
// quarter hour) would end after kLatestSlotTime.
Status check_slot_end(ZonedMs start, Duration length);
// The same for each slot's start and end.
Status check_slot_ends(const std::vector<Slot>& slots);

// Stores `slots` as the complete new content of the row `row_id` (each
// slot's own rowId is ignored). Offline slots get the kind of their place in
// their person's working day; a forbidden overlap is refused with "Can't
// place it there — it would overlap", and a slot that would end after 9999
// with kEndsAfterLastYear, before anything is read or written.
// Stored slots of the row that are not listed are deleted, their comments
// handed to the first listed piece of the same task or deleted with them.
// Listed slots stored anywhere are updated (and so moved into this row);
// the others are inserted. Only what changes is written (row_store): the
// file ends as a rewrite of every listed slot leaves it. Stamps
// "updated_at". Opens no transaction: runs inside the caller's, or
// statement by statement.
Status save_slots(Connection& conn, std::string_view row_id, const std::vector<Slot>& slots,
                  const UtcClock& clock = system_utc_clock());
// The same over the row as `as_stored` says it is stored: read (read_row)
// inside the transaction this save runs in, nothing written to the row
// since. The save then reads nothing of the row itself.
Status save_slots(Connection& conn, std::string_view row_id, const std::vector<Slot>& slots,
                  const RowAsStored& as_stored, const UtcClock& clock = system_utc_clock());
// The same, giving back the list as it was stored: with each piece's day
// part labelled, as a read of the row gives it.
Result<std::vector<Slot>> save_slots_listed(Connection& conn, std::string_view row_id, const std::vector<Slot>& slots,
                                            const RowAsStored& as_stored, const UtcClock& clock = system_utc_clock());

// Rewrites the plain fields (sort order, status, title, description, length,
// start, end, locked) of the given slots by id (a start or end that keeps its
// value keeps its stored text), inside a transaction of its
// own (a savepoint of the caller's when one is open); an id that is not
// stored changes nothing. Stamps "updated_at".
Status update_slot_rows(Connection& conn, const std::vector<Slot>& slots,
                        const UtcClock& clock = system_utc_clock());

// Lays every stored row out again and, when any slot moved, stores every
// row as laid out: the rows in one transaction of their own, then the
// rowless slots through update_slot_rows. A row (or rowless slot) whose
// stored fields already hold what its save would write is not written at
// all, so that only the rows that really change reach the change log.
// When nothing moved, nothing is written and "updated_at" stays as it was.
// Inside the caller's open transaction the rows' transaction is a savepoint
// of it, so a settings change stores its setting and the re-lay as one.
Status relayout_and_save(Connection& conn, const UtcClock& clock = system_utc_clock());

// relayout_and_save for a caller that reads the slots again under the same
// lock (the snapshot of get_timeline): when nothing moved, it hands back
// the stored slots it read (every stored slot, grouped by row), which are
// then still exactly the stored ones; after a write it hands back nothing.
// The rows are laid out on up to four threads (no more than the process's
// cores), with exactly the result of one.
Result<std::optional<std::vector<Slot>>> relayout_and_save_keeping_read(Connection& conn,
                                                                        const UtcClock& clock = system_utc_clock());
// The same on at most `threads.count` threads.
Result<std::optional<std::vector<Slot>>> relayout_and_save_keeping_read(Connection& conn, const RowLayThreads& threads,
                                                                        const UtcClock& clock = system_utc_clock());

// A laying group (a row, or a person's slots without a row) as stored and
// as the pass lays it out.
struct RelaidGroup {
  std::vector<Slot> stored;
  std::vector<Slot> laid;
};

// Whether a re-lay that stores every row as laid out would leave `group`
// as it is stored: its rows hold exactly their laid, labelled slots (which
// pass the overlap check) and its rowless slots their plain fields.
bool relay_leaves_stored(const TeamCalendar& cal, const RelaidGroup& group);

// What relayout_and_save stores once a slot moved, for the given groups
// only: the rows that would change, in one transaction of their own, then
// the rowless slots through update_slot_rows. A caller that knows every
// other group to be left as stored (relay_leaves_stored) stores exactly
// what a re-lay of every row stores. Call it only while no transaction is
// open.
Status store_relaid_groups(Connection& conn, std::vector<RelaidGroup> groups,
                           const UtcClock& clock = system_utc_clock());

// Reads one stored row, orders it by start (then sort order), runs the
// engine's row pass with `pinned_ids` and stores the result with save_slots.
// A row holding a time that does not read is kUnreadableStoredTime. Opens
// no transaction.
Status replan_row(Connection& conn, std::string_view row_id, const std::vector<std::string>& pinned_ids,
                  const UtcClock& clock = system_utc_clock());

// Whether two lists hold the same slots at the same places: equal as sets of
// (id, sortOrder, durationMs, startAt, endAt).
bool same_layout(const std::vector<Slot>& a, const std::vector<Slot>& b);

}  // namespace tidemarrow::db
