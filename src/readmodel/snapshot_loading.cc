#include "readmodel/snapshot_loading.hh"

#include <algorithm>
#include <iostream>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "base/json/read.hh"
#include "readmodel/kept_timeline.hh"
#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/row_versions.hh"
#include "store/save_slots.hh"
#include "store/snapshot_tables.hh"
#include "store/sql/logged_failure.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_day_parts.hh"
#include "timeline/math/pass/open_holes.hh"
#include "timeline/visibility/visibility.hh"

namespace tidemarrow::db {
namespace {

constexpr std::int64_t kHistoryDays = 3;

constexpr std::string_view kSelectSlots = "SELECT * FROM slots WHERE end_at >= ?1 ORDER BY row_id, sort_order, id";

// The slots of the snapshot from a list already read under the same lock:
// those that end at or after the cut, in (row_id, sort_order, id) order.
// The order is found on small keys, then each slot is moved once.
std::vector<Slot> recent_slots_of(std::vector<Slot> stored, ZonedMs cut) {
  using Key = std::tuple<std::string_view, std::int64_t, std::string_view, std::size_t>;
  std::vector<Key> keys;
  keys.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (!is_shown_from(stored[i].end_at, cut)) continue;
    keys.emplace_back(stored[i].row_id, stored[i].sort_order, stored[i].id, i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Slot> recent;
  recent.reserve(keys.size());
  for (const Key& k : keys) recent.push_back(std::move(stored[std::get<3>(k)]));
  return recent;
}

Result<std::vector<SlotComment>> comments_of(Connection& conn, const std::vector<Slot>& slots) {
  std::unordered_set<std::string_view> ids;
  ids.reserve(slots.size());
  for (const Slot& s : slots) ids.insert(s.id);
  TRY_ASSIGN(std::vector<SlotComment> all, read_all_comments(conn));
  std::erase_if(all, [&](const SlotComment& c) { return !ids.contains(c.slot_id); });
  return all;
}

// The load, with the slots either read here or handed in by a caller that
// read every stored slot under the same lock.
Result<TimelineSnapshot> load(Connection& conn, const Clocks& clocks, std::optional<std::vector<Slot>> stored) {
  TimelineSnapshot snap;
  TRY_ASSIGN(snap.assignees, read_snapshot_people(conn));
  TRY_ASSIGN(snap.rows, read_snapshot_person_rows(conn));

  const ZonedMs cut = history_cut_ms(clocks.zoned_now(conn.calendar()));
  if (stored) {
    snap.slots = recent_slots_of(std::move(*stored), cut);
  } else {
    TRY_ASSIGN(Statement stmt, conn.prepare_cached(kSelectSlots));
    TRY(stmt.bind_all(stored_time_text(cut)));
    TRY_ASSIGN(snap.slots, collect_slots(stmt));
  }
  // Versions name the stored content, before the kinds below are labelled.
  set_row_versions(snap.rows, snap.slots, cut);
  // The kind shown follows the stored day-start histories; the stored text
  // is left as it is.
  snap.slots = label_day_parts(conn.calendar(), std::move(snap.slots));

  TRY_ASSIGN(snap.comments, comments_of(conn, snap.slots));
  TRY_ASSIGN(snap.teams, read_snapshot_teams(conn));

  // With no hole open there is nothing to prune; skipping the call spares
  // grouping every loaded slot.
  if (!conn.open_holes().empty()) conn.open_holes() = holes_still_open(conn.calendar(), conn.open_holes(), snap.slots);
  TRY_ASSIGN(snap.anchor_start, read_anchor_start(conn));
  TRY_ASSIGN(snap.updated_at, read_updated_at(conn, clocks.utc));
  snap.holes = conn.open_holes().ids();
  return snap;
}

// What a viewer who sees nobody is answered: no people, departments, rows,
// slots, comments or holes; the two stamps as stored.
Result<TimelineSnapshot> empty_snapshot(Connection& conn, const Clocks& clocks) {
  TimelineSnapshot snap;
  TRY_ASSIGN(snap.anchor_start, read_anchor_start(conn));
  TRY_ASSIGN(snap.updated_at, read_updated_at(conn, clocks.utc));
  return snap;
}

// get_timeline's re-lay: of every row, or, with a kept timeline, of the rows
// whose layout it does not know to be settled. After a full re-lay that moved
// nothing, every stored slot as read.
// Without a kept timeline, a re-lay that stored something is run again
// until the rows stand (the pass does not always leave its own result as
// it is), as the kept timeline does.
Result<std::optional<std::vector<Slot>>> relayout_every_row(Connection& conn, const Clocks& clocks) {
  constexpr int kRounds = 4;
  for (int round = 1;; ++round) {
    TRY_ASSIGN(std::optional<std::vector<Slot>> unchanged, relayout_and_save_keeping_read(conn, clocks.utc));
    if (unchanged || round == kRounds) return unchanged;
  }
}

std::optional<std::vector<Slot>> relayout_for_timeline(Connection& conn, const Clocks& clocks) {
  KeptTimeline* kept = conn.kept();
  if (kept != nullptr && !conn.in_transaction()) {
    // The start laid out and stored every row: the lay-out is done.
    auto from_start = kept->take_start_lay_out(conn);
    if (from_start.ok() && *from_start) return std::move(*from_start);
  }
  auto relaid = kept != nullptr && !conn.in_transaction() ? kept->relayout_unsettled(conn, clocks)
                                                          : relayout_every_row(conn, clocks);
  if (relaid.ok()) return std::move(*relaid);
  std::cerr << "layout skipped: " << relaid.error_text() << '\n';
  if (kept != nullptr) kept->drop();
  return std::nullopt;
}

// Where the answer's rows were laid out: already, by the caller's re-lay
// (get_timeline), or not yet (a command's answer).
enum class Relaid : bool { Already, NotYet };

Result<TimelineSnapshot> load_once(Connection& conn, SnapshotViewer viewer, const Clocks& clocks,
                                   std::optional<std::vector<Slot>> stored) {
  // Inside a transaction the kept state is left alone: what it would read
  // could still be rolled back.
  if (KeptTimeline* kept = conn.kept(); kept != nullptr && !conn.in_transaction()) {
    auto text = kept->answer(conn, viewer, clocks, std::move(stored));
    if (text.ok()) {
      TimelineSnapshot written;
      written.prewritten_json = std::move(*text);
      return written;
    }
    std::cerr << "kept timeline dropped: " << text.error_text() << '\n';
    stored.reset();
  }
  TRY_ASSIGN(TimelineSnapshot snap, load(conn, clocks, std::move(stored)));
  if (viewer) filter_snapshot_for_viewer(snap, viewer);
  return snap;
}

// Every answer carries its rows as the next read leaves them. A command's
// answer lays out and stores first the rows it left where the lay-out
// still moves them, so that the read after it stores nothing and keeps
// every row's version, and a page that adopted the answer is not refused
// at its next edit. A load drops the open holes that no longer hold, and
// the pieces they kept apart then lay out otherwise: their rows are laid
// out again before the answer is given. Inside a transaction nothing is
// laid out: the caller's commit comes first. Without a kept timeline (the
// engine's own tests of the commands) the answer is the stored rows as
// they are, and get_timeline alone lays them out.
Result<TimelineSnapshot> load_for_viewer(Connection& conn, SnapshotViewer viewer, const Clocks& clocks,
                                         std::optional<std::vector<Slot>> stored, Relaid relaid) {
  constexpr int kRounds = 4;
  const bool settles = conn.kept() != nullptr && !conn.in_transaction();
  if (settles && relaid == Relaid::NotYet) stored = relayout_for_timeline(conn, clocks);
  for (int round = 1;; ++round) {
    const std::vector<std::string> holes_before = conn.open_holes().ids();
    auto loaded = load_once(conn, viewer, clocks, std::move(stored));
    if (!settles || !loaded.ok() || conn.open_holes().ids() == holes_before || round == kRounds) return loaded;
    stored = relayout_for_timeline(conn, clocks);
  }
}

}  // namespace

ZonedMs history_cut_ms(ZonedMs now_zoned) { return day_start_of(now_zoned) - kHistoryDays * kOneDay; }

std::string history_cut_text(ZonedMs now_zoned) { return stored_time_text(history_cut_ms(now_zoned)); }

bool is_shown_from(ZonedMs end, ZonedMs cut) { return cut <= end && end <= kLatestSlotTime; }

Result<TimelineSnapshot> load_snapshot(Connection& conn, const Clocks& clocks) { return load(conn, clocks, {}); }

Result<TimelineSnapshot> load_snapshot_for_viewer(Connection& conn, std::optional<std::string_view> viewer_id,
                                                  const Clocks& clocks) {
  TRY_ASSIGN(TimelineSnapshot snap, load(conn, clocks, {}));
  if (viewer_id) filter_snapshot_for_viewer(snap, viewer_id);
  return snap;
}

Result<TimelineSnapshot> load_visible_snapshot(Connection& conn, SnapshotViewer viewer, const Clocks& clocks) {
  return load_for_viewer(conn, viewer, clocks, {}, Relaid::NotYet);
}

Result<TimelineSnapshot> load_visible_snapshot_laid_out(Connection& conn, SnapshotViewer viewer,
                                                        std::vector<Slot> stored, const Clocks& clocks) {
  KeptTimeline* kept = conn.kept();
  if (kept == nullptr || conn.in_transaction()) return load_visible_snapshot(conn, viewer, clocks);
  auto taken = kept->take_laid_out(conn);
  if (!taken.ok() || !*taken) return load_visible_snapshot(conn, viewer, clocks);
  return load_for_viewer(conn, viewer, clocks, std::move(stored), Relaid::Already);
}

void keep_start_lay_out(Connection& conn, std::vector<Slot> stored) {
  KeptTimeline* kept = conn.kept();
  if (kept == nullptr || conn.in_transaction()) return;
  if (const Status kept_it = kept->keep_start_lay_out(conn, std::move(stored)); !kept_it.ok()) {
    std::cerr << "kept timeline dropped: " << kept_it.error_text() << '\n';
    kept->drop();
  }
}

Result<TimelineSnapshot> lock_and_load_snapshot(DbState& state, SnapshotViewer viewer, const Clocks& clocks) {
  DbState::Lock held = state.lock();
  return log_db_failure(load_visible_snapshot(held.conn(), viewer, clocks));
}

Result<TimelineSnapshot> db_get_timeline(DbState& state, SnapshotViewer viewer, const Clocks& clocks) {
  if (viewer && viewer->empty()) {
    // Nobody sees no row: nothing of the lay-out reaches this answer, so
    // the team is neither laid out nor written for it. The rows are laid
    // out by the first read of someone who sees them.
    DbState::Lock held = state.lock();
    return log_db_failure(empty_snapshot(held.conn(), clocks));
  }
  if (std::optional<PrewrittenJson> settled = state.settled_timeline(viewer, clocks)) {
    TimelineSnapshot written;
    written.prewritten_json = std::move(*settled);
    return written;
  }
  DbState::Lock held = state.lock();
  std::optional<std::vector<Slot>> unchanged = relayout_for_timeline(held.conn(), clocks);
  return log_db_failure(load_for_viewer(held.conn(), viewer, clocks, std::move(unchanged), Relaid::Already));
}

Status warm_timeline(DbState& state, const Clocks& clocks) {
  TRY_ASSIGN(TimelineSnapshot warmed, db_get_timeline(state, kWholeSnapshot, clocks));
  // The spans of the text for everyone stay with the kept pieces while they are current.
  if (!warmed.prewritten_json.empty()) (void)warmed.prewritten_json.spanned();
  return {};
}

Result<TimelineSnapshot> db_get_timeline_records(DbState& state, SnapshotViewer viewer, const Clocks& clocks) {
  DbState::Lock held = state.lock();
  std::optional<std::vector<Slot>> unchanged = relayout_for_timeline(held.conn(), clocks);
  auto loaded = load(held.conn(), clocks, std::move(unchanged));
  if (loaded.ok() && viewer) filter_snapshot_for_viewer(*loaded, viewer);
  return log_db_failure(std::move(loaded));
}

}  // namespace tidemarrow::db
