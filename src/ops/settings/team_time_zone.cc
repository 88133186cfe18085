// The app time zone setting. Slot times are stored as the app zone's wall
// clock, so a change of zone re-expresses every stored time: the same
// instant, written as the new zone's wall clock.

#include <string>
#include <utility>
#include <vector>

#include "ops/offline/team_relay_pass.hh"
#include "ops/settings/pass_answer.hh"
#include "ops/settings/team_settings.hh"
#include "ops/write_frame.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_mapping.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

struct StoredTimes {
  std::string id;
  ZonedMs start_at;
  Duration duration_ms;
  std::int64_t done_at = 0;
  Deadline deadline_at;
  bool rowless = false;
};

// A row whose columns are not of their types is left as it is; one whose
// start or deadline does not read fails the change (row_mapping).
Result<std::optional<StoredTimes>> read_times(const Statement& row);

// The same, with whether the slot lies in no row (a sixth column).
Result<std::optional<StoredTimes>> read_times_and_place(const Statement& row) {
  TRY_ASSIGN(std::optional<StoredTimes> t, read_times(row));
  if (t) {
    auto rowless = row.integer(5);
    if (!rowless.ok()) return std::optional<StoredTimes>();
    t->rowless = *rowless != 0;
  }
  return t;
}

Result<std::optional<StoredTimes>> read_times(const Statement& row) {
  StoredTimes t;
  auto id = row.text(0);
  auto start = row.text_view(1);
  auto duration = row.integer(2);
  auto done = row.integer(3);
  auto deadline = row.text_view(4);
  if (!id.ok() || !start.ok() || !duration.ok() || !done.ok() || !deadline.ok()) return std::optional<StoredTimes>();
  t.id = std::move(*id);
  TRY_ASSIGN(t.start_at, stored_time(*start));
  t.duration_ms = Duration(*duration);
  t.done_at = *done;
  TRY_ASSIGN(t.deadline_at, stored_deadline(*deadline));
  return std::optional<StoredTimes>(std::move(t));
}

class ZoneMove {
 public:
  ZoneMove(Zone from, Zone to) : from_(std::move(from)), to_(std::move(to)) {}
  ZonedMs operator()(ZonedMs t) const { return utc_ms_to_zone_ms(zone_ms_to_utc_ms(t, from_), to_); }

 private:
  Zone from_;
  Zone to_;
};

// The deadline's new text, or nothing to keep the stored one: a deadline at
// a bare midnight is a date, not a time of day, and names the same day in any
// zone.
std::optional<std::string> moved_deadline(const Deadline& deadline, const ZoneMove& move) {
  if (!deadline || deadline.is_date()) return std::nullopt;
  return stored_time_text(move(deadline.at()));
}

Status reexpress_stored_times(Connection& conn, std::string_view zone_name, const ZoneMove& move,
                              const UtcClock& clock) {
  TRY_ASSIGN(const std::vector<std::optional<StoredTimes>> all,
             query_rows(conn, "SELECT id, start_at, duration_ms, done_at, deadline_at FROM slots", RowPolicy::Stop,
                        read_times));
  for (const std::optional<StoredTimes>& read : all) {
    if (!read) continue;
    const StoredTimes& t = *read;
    const ZonedMs new_start = move(t.start_at);
    // The end follows from the start and the length; an end that had
    // drifted from them is set right here.
    const ZonedMs new_end = new_start + t.duration_ms;
    const std::int64_t new_done = t.done_at <= 0 ? 0 : move(ZonedMs(t.done_at)).ms();
    TRY(conn.execute(
        "UPDATE slots SET start_at = ?1, end_at = ?2, done_at = ?3, deadline_at = COALESCE(?4, deadline_at) "
        "WHERE id = ?5",
        stored_time_text(new_start), stored_time_text(new_end), new_done, moved_deadline(t.deadline_at, move), t.id));
  }
  TRY(write_meta_value(conn, meta_key::kTimeZone, zone_name));
  return touch_updated_at(conn, clock);
}

// With a kept timeline, the answer lays every row out by the new zone
// right after the change, and stores each row that moves a second time.
// So the rows' times are re-expressed in memory and laid out there, row by
// row, and each row is stored once (relay_team_in_one_pass); only what a
// row's save does not write is written here: the slots without a row
// whole, and the done times and deadlines of the others. Every stored time
// is read first, as above, so that one that does not read fails the change
// before anything is written.
Status reexpress_and_lay_out(Connection& conn, std::string_view zone_name, const ZoneMove& move,
                             const Clocks& clocks, std::optional<std::vector<Slot>>& laid_out, PassRows& rows) {
  TRY_ASSIGN(const std::vector<std::optional<StoredTimes>> all,
             query_rows(conn, "SELECT id, start_at, duration_ms, done_at, deadline_at, COALESCE(row_id, '') = '' "
                        "FROM slots", RowPolicy::Stop, read_times_and_place));
  for (const std::optional<StoredTimes>& read : all) {
    if (!read) continue;
    const StoredTimes& t = *read;
    const std::int64_t new_done = t.done_at <= 0 ? 0 : move(ZonedMs(t.done_at)).ms();
    if (t.rowless) {
      const ZonedMs new_start = move(t.start_at);
      TRY(conn.execute(
          "UPDATE slots SET start_at = ?1, end_at = ?2, done_at = ?3, deadline_at = COALESCE(?4, deadline_at) "
          "WHERE id = ?5",
          stored_time_text(new_start), stored_time_text(new_start + t.duration_ms), new_done,
          moved_deadline(t.deadline_at, move), t.id));
      continue;
    }
    std::optional<std::string> deadline = moved_deadline(t.deadline_at, move);
    if (new_done == t.done_at && !deadline) continue;
    TRY(conn.execute("UPDATE slots SET done_at = ?1, deadline_at = COALESCE(?2, deadline_at) WHERE id = ?3",
                     new_done, std::move(deadline), t.id));
  }
  // The calendar follows the stored name: the rows are laid out by it.
  TRY(write_meta_value(conn, meta_key::kTimeZone, zone_name));
  TeamRelayPlan plan;
  plan.now = clocks.zoned_now(conn.calendar());
  plan.move_times = [&move](ZonedMs t) { return move(t); };
  plan.offline_steps = false;
  plan.lay_out_rows = true;
  TRY_ASSIGN(laid_out, rows.run(conn, plan, clocks, [&] { return relay_team_in_one_pass(conn, plan, clocks.utc); }));
  return touch_updated_at(conn, clocks.utc);
}

std::string stored_zone_name(Connection& conn) {
  auto stored = read_meta_value(conn, meta_key::kTimeZone);
  if (!stored.ok() || !*stored) return std::string(meta_key::kDefaultTimeZone);
  return std::move(**stored);
}

Status change_zone(Connection& conn, std::string_view zone_name, const Zone& new_zone, const Clocks& clocks,
                   std::optional<std::vector<Slot>>& laid_out, PassRows& rows) {
  // The zone the stored times are written in is read under the lock that
  // re-expresses them: two changes at once must not both start from it.
  const std::string current = stored_zone_name(conn);
  if (current == zone_name) return {};
  // A stored name the zone database lacks: the zone in force is what the
  // stored times were written in.
  auto old_zone = find_zone(current);
  const ZoneMove move(old_zone.ok() ? *old_zone : conn.calendar().app_zone(), new_zone);
  if (conn.kept() != nullptr) return reexpress_and_lay_out(conn, zone_name, move, clocks, laid_out, rows);
  // The calendar follows the stored name.
  return reexpress_stored_times(conn, zone_name, move, clocks.utc);
}

}  // namespace

std::string db_get_time_zone(DbState& state) {
  DbState::Lock held = state.lock();
  return stored_zone_name(held.conn());
}

Result<TimelineSnapshot> db_set_time_zone(DbState& state, std::string_view zone, SnapshotViewer viewer, const Clocks& clocks) {
  auto new_zone = find_zone(zone);
  if (!new_zone.ok()) return make_error("Unknown time zone " + std::string(zone) + ": " + new_zone.error_text());
  std::optional<std::vector<Slot>> laid_out;
  PassRows rows;
  return run_write(
      state, [&](Connection& conn) { return change_zone(conn, zone, *new_zone, clocks, laid_out, rows); },
      [&](Connection& conn) { return rows.answer(conn, viewer, std::move(laid_out), clocks); });
}

}  // namespace tidemarrow::db
