/*
 * Two ways to rewrite slot times, each run through run_write with one locked step. A reorder reads
 * the stored row, checks that the ids are a permutation of it, and hands the copies to
 * relay_row_from_anchor, which computes new times and saves the row. A train restore skips the
 * layout and updates slots one by one with the times it was given, so its slots may lie in several
 * rows and nothing here moves them apart.
 */
#include "ops/slots/reorder_slots.hh"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "store/meta.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_row_filters.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"

namespace tidemarrow::db {
namespace {

// The row's slots in the requested order, numbered 0, 1, 2, ...
Result<std::vector<Slot>> reordered_copies(const std::vector<Slot>& row, const std::vector<std::string>& ids) {
  if (ids.size() != row.size()) return slot_refusal(kInvalidReorderPayload);
  const SlotIndex index = index_slots_by_id(row);
  std::unordered_set<std::string_view> seen;
  for (const std::string& id : ids) {
    if (!index.contains(id)) return make_error("Unknown slot id");
    // Equal counts and known ids alone do not make a permutation: for a row of A and B, the list
    // A, A passes both and would drop B.
    if (!seen.insert(id).second) return slot_refusal(kInvalidReorderPayload);
  }
  return lookup_slots_by_id(ids, index);
}

Status reorder_locked(Connection& conn, std::string_view row_id, const std::vector<std::string>& ordered_ids,
                      const Clocks& clocks) {
  TRY_ASSIGN(const std::vector<Slot> row, slots_of_row(conn, row_id));
  TRY_ASSIGN(const std::vector<Slot> ordered, reordered_copies(row, ordered_ids));
  std::optional<ZonedMs> anchor;
  // Taken from the stored order, not the requested one. With A at 9:00 and B at 10:00, the order
  // B, A packs from 9:00; B's own start would shift the row an hour later.
  if (!row.empty()) anchor = row.front().start_at;
  return relay_row_from_anchor(conn, row_id, ordered, anchor, clocks.utc);
}

Status restore_one(Connection& conn, const RestoreSlotUpdate& update) {
  if (update.start_at == kUnreadableTime) return slot_refusal(kInvalidSlotTime);
  const ZonedMs start = update.start_at;
  // A zero or negative length becomes one quantum here, before the end is checked and computed, so
  // the check and the stored columns use the same length.
  const Duration length = std::max(update.duration_ms, kOneQuantum);
  TRY(check_slot_end(start, length));
  return conn.execute("UPDATE slots SET start_at = ?1, end_at = ?2, duration_ms = ?3, sort_order = ?4 WHERE id = ?5",
                      stored_time_text(start), stored_time_text(saturating_add(start, length)), length.ms(),
                      update.sort_order, update.id);
}

Status restore_train_locked(Connection& conn, const std::vector<RestoreSlotUpdate>& updates,
                            const std::optional<std::vector<RowVersion>>& based_on, const Clocks& clocks) {
  if (based_on) {
    std::vector<std::string> ids;
    ids.reserve(updates.size());
    for (const RestoreSlotUpdate& update : updates) ids.push_back(update.id);
    // The rows are looked up by slot id as they are stored now, and compared before the first
    // update.
    TRY_ASSIGN(const std::vector<std::string> touched, stored_rows_of_slots(conn, ids));
    TRY(check_row_versions(conn, touched, *based_on));
  }
  // Updates run in list order, so the last one wins when an id repeats.
  for (const RestoreSlotUpdate& update : updates) TRY(restore_one(conn, update));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

Status relay_row_from_anchor(Connection& conn, std::string_view row_id, const std::vector<Slot>& ordered,
                             std::optional<ZonedMs> anchor, const UtcClock& clock) {
  return save_slots(conn, row_id, schedule_from_anchor(conn.calendar(), conn.open_holes(), ordered, anchor), clock);
}

Result<TimelineSnapshot> db_reorder_slots(DbState& state, std::string_view row_id,
                                          const std::vector<std::string>& ordered_ids, const SlotActor& actor,
                                          const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return reorder_locked(conn, row_id, ordered_ids, clocks); });
}

Result<TimelineSnapshot> db_restore_train_slots(DbState& state, const std::vector<RestoreSlotUpdate>& updates,
                                                const SlotActor& actor,
                                                const std::optional<std::vector<RowVersion>>& based_on,
                                                const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks,
                   [&](Connection& conn) { return restore_train_locked(conn, updates, based_on, clocks); });
}

}  // namespace tidemarrow::db
