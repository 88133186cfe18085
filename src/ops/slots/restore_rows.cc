#include "ops/slots/restore_rows.hh"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "ops/write_frame.hh"
#include "store/row_versions.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_slots.hh"

namespace tidemarrow::db {
namespace {

constexpr Duration kKeptHistory = 3 * kOneDay;

// The listed rows in their order (repeats kept), then the rows of the sent
// slots that are not listed yet, in slot order.
std::vector<std::string> rows_to_restore(const std::vector<std::string>& row_ids, const std::vector<Slot>& slots) {
  std::vector<std::string> rows = row_ids;
  std::unordered_set<std::string> known(row_ids.begin(), row_ids.end());
  for (const Slot& s : slots) {
    if (!s.row_id.empty() && known.insert(s.row_id).second) rows.push_back(s.row_id);
  }
  return rows;
}

// A stored slot the caller does not hold: it ended before the window that
// the caller's snapshot showed.
bool ended_before(const Slot& s, ZonedMs cut) { return s.end_at < cut; }

Status restore_row(Connection& conn, const std::string& row_id, const std::vector<Slot>& slots, ZonedMs cut,
                   const UtcClock& clock) {
  std::vector<Slot> content;
  std::unordered_set<std::string_view> given_ids;
  for (const Slot& s : slots) {
    if (s.row_id != row_id) continue;
    content.push_back(s);
    given_ids.insert(s.id);
  }
  TRY_ASSIGN(const std::vector<Slot> stored, slots_of_row(conn, row_id));
  for (const Slot& s : stored) {
    if (!given_ids.contains(s.id) && ended_before(s, cut)) content.push_back(s);
  }
  // The times sent are what the caller restores; the orders sent may
  // disagree with them (a later piece numbered before the first, after a
  // resize). The lay-out takes movable work in row order, so a row kept in
  // the sent order would have a later piece pushed past its first piece
  // and swallow it. Numbered in time order, the row lays out where it was
  // sent.
  sort_slots_by_start_then_order(content);
  for (std::size_t i = 0; i < content.size(); ++i) content[i].sort_order = static_cast<std::int64_t>(i);
  return save_slots(conn, row_id, content, clock);
}

// Every row the restore rewrites: the listed ones, those of the sent slots,
// and those the sent slots lie on now (they lose them).
Result<std::vector<std::string>> rows_touched(Connection& conn, const std::vector<std::string>& rows,
                                              const std::vector<Slot>& slots) {
  std::vector<std::string> ids;
  ids.reserve(slots.size());
  for (const Slot& s : slots) ids.push_back(s.id);
  TRY_ASSIGN(std::vector<std::string> touched, stored_rows_of_slots(conn, ids));
  touched.insert(touched.end(), rows.begin(), rows.end());
  return touched;
}

Status restore_locked(Connection& conn, const std::vector<std::string>& row_ids, const std::vector<Slot>& slots,
                      const std::optional<std::vector<std::string>>& holes,
                      const std::optional<std::vector<RowVersion>>& based_on, const Clocks& clocks) {
  const std::vector<std::string> rows = rows_to_restore(row_ids, slots);
  if (based_on) {
    TRY_ASSIGN(const std::vector<std::string> touched, rows_touched(conn, rows, slots));
    TRY(check_row_versions(conn, touched, *based_on));
  }
  // A refused stale copy opens no hole either; a later failure leaves them
  // open, so the write runs as a unit of its own after this.
  if (holes) conn.open_holes().add(*holes);
  return write_in_transaction(conn, [&]() -> Status {
    // First every sent slot goes to the row and person it is sent with, so
    // that a slot moved since is found in its old row and no longer in the
    // row it was moved to.
    for (const std::string& row_id : rows) {
      for (const Slot& s : slots) {
        if (s.row_id != row_id) continue;
        TRY(conn.execute("UPDATE slots SET row_id = ?1, assignee_id = ?2 WHERE id = ?3", row_id, s.assignee_id,
                         s.id));
      }
    }

    const ZonedMs cut = day_start_of(clocks.zoned_now(conn.calendar())) - kKeptHistory;
    for (const std::string& row_id : rows) TRY(restore_row(conn, row_id, slots, cut, clocks.utc));
    return {};
  });
}

}  // namespace

Result<TimelineSnapshot> db_restore_rows(DbState& state, SnapshotViewer viewer, const std::vector<std::string>& row_ids,
                                         const std::vector<Slot>& slots,
                                         const std::optional<std::vector<std::string>>& holes,
                                         const std::optional<std::vector<RowVersion>>& based_on,
                                         const Clocks& clocks) {
  return run_locked(state, [&](Connection& conn) -> Result<TimelineSnapshot> {
    TRY(restore_locked(conn, row_ids, slots, holes, based_on, clocks));
    return snapshot_after_write(conn, viewer, clocks);
  });
}

}  // namespace tidemarrow::db
