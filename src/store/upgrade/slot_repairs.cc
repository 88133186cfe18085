#include "store/upgrade/slot_repairs.hh"

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/time_text.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_readers.hh"
#include "store/schema/schema_indexes.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {

namespace {

constexpr std::int64_t kTenOClockMs = 36'000'000;
constexpr std::int64_t kLongestBreakMs = 28'800'000;

// The one known task and its detached piece.
constexpr std::string_view kFixedTaskId = "91673301-b93f-404c-bcfa-7f3fe3995df0";
constexpr std::string_view kFixedPieceId = "576b15f7-ea9d-4ebc-b27a-c6e050089265";
// 5 November 2026, 07:22:42.000 on the stored clock.
constexpr std::int64_t kFixedTaskDoneAt = 1'793'863'362'000;

struct IdAndStart {
  std::string id;
  std::string start_at;
};

std::string_view break_title_for(std::string_view start_at) {
  const std::optional<std::int64_t> start = parse_iso_ms(start_at);
  if (start && floor_mod(*start, kDayMs) == kTenOClockMs) return "Break";
  return "Delta";
}

// The kind a break's place gives it, or "" when it has none.
std::string_view kind_of_break(std::int64_t start, std::int64_t duration) {
  const std::int64_t day = day_start_of(start);
  if (start == day) return "morning";
  if (start - day == kTenOClockMs) return "lunch";
  if (start + duration - day == kDayMs) return "evening";
  return {};
}

}  // namespace

Status retitle_flex_breaks(Connection& conn) {
  TRY_ASSIGN(const std::vector<IdAndStart> found,
             query_rows(conn, "SELECT id, start_at FROM slots WHERE " + std::string(kFlexBreakSlots),
                        RowPolicy::Stop, [](const Statement& row) -> Result<IdAndStart> {
                          IdAndStart item;
                          TRY_ASSIGN(item.id, row.text(0));
                          TRY_ASSIGN(item.start_at, row.text(1));
                          return item;
                        }));
  for (const IdAndStart& slot : found) {
    TRY(conn.execute("UPDATE slots SET title = ?1 WHERE id = ?2", break_title_for(slot.start_at), slot.id));
  }
  return {};
}

Status unlock_repair(Connection& conn) {
  // A task of two or more pieces of which some are locked and some are not
  // has every piece unlocked. A piece belongs to the task its `part_of`
  // names, or to itself when that is empty; so a task qualifies when one of
  // its locked pieces finds an unlocked piece of the same task. The locked
  // pieces are read through their partial index and each probe is an index
  // lookup, so a plan with few locks is not read whole.
  const std::string locked(kLockedSlots);
  constexpr std::string_view kTaskOf = "CASE WHEN COALESCE(part_of, '') = '' THEN id ELSE part_of END";
  return conn.execute(
      "UPDATE slots SET locked = 0 WHERE " + locked + " AND " + std::string(kTaskOf) +
      " IN (SELECT task FROM (SELECT " + std::string(kTaskOf) + " AS task FROM slots WHERE " + locked +
      ") AS held WHERE EXISTS (SELECT 1 FROM slots AS free WHERE COALESCE(free.locked, 0) = 0 AND "
      "((free.id = held.task AND COALESCE(free.part_of, '') = '') OR (free.part_of = held.task AND held.task != ''))))");
}

Status classify_delta_kinds(Connection& conn) {
  TRY_ASSIGN(const bool done, meta_flag_is_set(conn, meta_key::kDeltaKinds1));
  if (done) return {};
  TRY_ASSIGN(const std::vector<BlockedBreakSlot> breaks, unkinded_break_slots(conn));
  std::set<std::tuple<std::string, std::int64_t, std::string_view>> classified;
  for (const BlockedBreakSlot& slot : breaks) {
    const std::optional<std::int64_t> start = parse_iso_ms(slot.start_at);
    if (!start || slot.duration_ms < 1 || slot.duration_ms > kLongestBreakMs) continue;
    const std::string_view kind = kind_of_break(*start, slot.duration_ms);
    if (kind.empty()) continue;
    // Only the first break of a row's day and kind takes the kind.
    if (!classified.emplace(slot.row_id, day_start_of(*start), kind).second) continue;
    TRY(conn.execute("UPDATE slots SET delta = ?1, title = 'Delta', locked = 0 WHERE id = ?2", kind, slot.id));
  }
  return set_meta_flag(conn, meta_key::kDeltaKinds1);
}

Status repair_fixed_slots(Connection& conn) {
  TRY_ASSIGN(const bool done, meta_flag_is_set(conn, meta_key::kRepair1004));
  if (done) return {};
  TRY_ASSIGN(const std::optional<bool> pending,
             conn.query_optional(
                 "SELECT 1 FROM slots WHERE id = ?1 AND status = 'pending'",
                 [](const Statement&) -> Result<bool> { return true; }, kFixedTaskId));
  if (pending) {
    TRY(conn.execute("UPDATE slots SET status = 'done', done_at = ?2 WHERE id = ?1", kFixedTaskId, kFixedTaskDoneAt));
    TRY(conn.execute(
        "UPDATE slots SET status = 'return', part_of = '' WHERE id = ?1 AND part_of = ?2 AND status IN ('pending', "
        "'started')",
        kFixedPieceId, kFixedTaskId));
  }
  return set_meta_flag(conn, meta_key::kRepair1004);
}

Status retitle_delta_slots(Connection& conn) {
  return conn.execute("UPDATE slots SET title = 'Offline' WHERE " + std::string(kMistitledOfflineSlots));
}

}  // namespace tidemarrow::db
