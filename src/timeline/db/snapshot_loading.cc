#include "timeline/db/snapshot_loading.hh"

#include <algorithm>
#include <iostream>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "timeline/db/logged_failure.hh"
#include "timeline/db/meta.hh"
#include "timeline/db/row_collect.hh"
#include "timeline/db/row_mapping.hh"
#include "timeline/db/row_versions.hh"
#include "timeline/db/save_slots.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/pass/open_holes.hh"
#include "timeline/math/orderings/orderings_day_parts.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/json/read.hh"
#include "timeline/visibility/visibility.hh"

namespace tidemarrow::db {
namespace {

constexpr std::int64_t kHistoryDays = 3;

constexpr std::string_view kSelectPeople =
    "SELECT a.id, a.name, a.role, a.avatar_color, a.avatar_url, a.sort_order, a.asana_gid, a.team_id, a.admin, "
    "a.time_zone, a.day_anchors, a.lead_id, a.general_admin\n"
    "         FROM assignees a LEFT JOIN teams t ON t.id = a.team_id\n"
    "         ORDER BY CASE WHEN t.id IS NULL THEN 0 ELSE 1 END, t.sort_order, a.sort_order";
constexpr std::string_view kSelectRows =
    "SELECT id, assignee_id, sort_order FROM person_rows ORDER BY assignee_id, sort_order";
constexpr std::string_view kSelectSlots = "SELECT * FROM slots WHERE end_at >= ?1 ORDER BY row_id, sort_order";
// The comments of the loaded slots are picked in memory from the loaded ids:
// a subquery over `slots` would read that whole table a second time.
constexpr std::string_view kSelectComments =
    "SELECT id, slot_id, author_id, body, created_at, author_name FROM comments ORDER BY created_at";
constexpr std::string_view kSelectTeams = "SELECT id, name, sort_order, admin_id FROM teams ORDER BY sort_order";

Result<Assignee> read_person(const Statement& row) {
  Assignee a;
  TRY_ASSIGN(a.id, row.text(0));
  TRY_ASSIGN(a.name, row.text(1));
  TRY_ASSIGN(a.role, row.text(2));
  TRY_ASSIGN(a.avatar_color, row.text(3));
  TRY_ASSIGN(a.avatar_url, row.text(4));
  TRY_ASSIGN(a.sort_order, row.integer(5));
  TRY_ASSIGN(a.asana_gid, row.text(6));
  TRY_ASSIGN(a.team_id, row.text(7));
  TRY_ASSIGN(const std::int64_t admin, row.integer(8));
  a.admin = admin != 0;
  TRY_ASSIGN(a.time_zone, row.text(9));
  TRY_ASSIGN(const std::string anchors, row.text(10));
  a.day_anchors = parse_day_anchors(anchors);
  TRY_ASSIGN(a.lead_id, row.text(11));
  TRY_ASSIGN(const std::int64_t general_admin, row.integer(12));
  a.general_admin = general_admin != 0;
  return a;
}

Result<PersonRow> read_person_row(const Statement& row) {
  PersonRow r;
  TRY_ASSIGN(r.id, row.text(0));
  TRY_ASSIGN(r.assignee_id, row.text(1));
  TRY_ASSIGN(r.sort_order, row.integer(2));
  return r;
}

Result<SlotComment> read_comment(const Statement& row) {
  SlotComment c;
  TRY_ASSIGN(c.id, row.text(0));
  TRY_ASSIGN(c.slot_id, row.text(1));
  TRY_ASSIGN(c.author_id, row.text(2));
  TRY_ASSIGN(c.body, row.text(3));
  TRY_ASSIGN(c.created_at, row.text(4));
  TRY_ASSIGN(c.author_name, row.text(5));
  return c;
}

Result<Team> read_team(const Statement& row) {
  Team t;
  TRY_ASSIGN(t.id, row.text(0));
  TRY_ASSIGN(t.name, row.text(1));
  TRY_ASSIGN(t.sort_order, row.integer(2));
  TRY_ASSIGN(t.admin_id, row.text(3));
  return t;
}

// The slots of the snapshot from a list already read under the same lock:
// those that end at or after the cut, in (row_id, sort_order) order. The
// order is found on small keys, then each slot is moved once.
std::vector<Slot> recent_slots_of(std::vector<Slot> stored, const std::string& cut) {
  using Key = std::tuple<std::string_view, std::int64_t, std::size_t>;
  std::vector<Key> keys;
  keys.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i].end_at >= cut) keys.emplace_back(stored[i].row_id, stored[i].sort_order, i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Slot> recent;
  recent.reserve(keys.size());
  for (const Key& k : keys) recent.push_back(std::move(stored[std::get<2>(k)]));
  return recent;
}

Result<std::vector<SlotComment>> comments_of(Connection& conn, const std::vector<Slot>& slots) {
  std::unordered_set<std::string_view> ids;
  ids.reserve(slots.size());
  for (const Slot& s : slots) ids.insert(s.id);
  TRY_ASSIGN(std::vector<SlotComment> all, query_rows(conn, kSelectComments, RowPolicy::Skip, read_comment));
  std::erase_if(all, [&](const SlotComment& c) { return !ids.contains(c.slot_id); });
  return all;
}

// The load, with the slots either read here or handed in by a caller that
// read every stored slot under the same lock.
Result<TimelineSnapshot> load(Connection& conn, const Clocks& clocks, std::optional<std::vector<Slot>> stored) {
  TimelineSnapshot snap;
  TRY_ASSIGN(snap.assignees, query_rows(conn, kSelectPeople, RowPolicy::Skip, read_person));
  // The calendar follows the stored people: their day starts and zones.
  if (!snap.assignees.empty()) {
    TeamCalendar::Builder cal(conn.calendar());
    for (const Assignee& a : snap.assignees) {
      cal.set_day_anchors(a.id, a.day_anchors);
      cal.set_person_zone(a.id, a.time_zone);
    }
    conn.replace_calendar(cal.build());
  }
  TRY_ASSIGN(snap.rows, query_rows(conn, kSelectRows, RowPolicy::Skip, read_person_row));

  const std::string cut = history_cut_text(clocks.zoned_now(conn.calendar()));
  if (stored) {
    snap.slots = recent_slots_of(std::move(*stored), cut);
  } else {
    TRY_ASSIGN(Statement stmt, conn.prepare_cached(kSelectSlots));
    TRY(stmt.bind_all(cut));
    snap.slots = collect_slots(stmt);
  }
  // Versions name the stored content, before the kinds below are labelled.
  set_row_versions(snap.rows, snap.slots, history_cut_ms(clocks.zoned_now(conn.calendar())));
  // The kind shown follows the day-start histories refreshed above; the
  // stored text is left as it is.
  snap.slots = label_day_parts(conn.calendar(), std::move(snap.slots));

  TRY_ASSIGN(snap.comments, comments_of(conn, snap.slots));
  TRY_ASSIGN(snap.teams, query_rows(conn, kSelectTeams, RowPolicy::Skip, read_team));

  // With no hole open there is nothing to prune; skipping the call spares
  // grouping every loaded slot.
  if (!conn.open_holes().empty()) conn.open_holes() = holes_still_open(conn.calendar(), conn.open_holes(), snap.slots);
  TRY_ASSIGN(snap.anchor_start, read_anchor_start(conn));
  TRY_ASSIGN(snap.updated_at, read_updated_at(conn, clocks.utc));
  snap.holes = conn.open_holes().ids();
  return snap;
}

Result<TimelineSnapshot> load_for_viewer(Connection& conn, SnapshotViewer viewer, const Clocks& clocks,
                                         std::optional<std::vector<Slot>> stored) {
  TRY_ASSIGN(TimelineSnapshot snap, load(conn, clocks, std::move(stored)));
  if (viewer) filter_snapshot_for_viewer(snap, viewer);
  return snap;
}

}  // namespace

std::int64_t history_cut_ms(std::int64_t now_zoned_ms) { return day_start_of(now_zoned_ms) - kHistoryDays * kDayMs; }

std::string history_cut_text(std::int64_t now_zoned_ms) { return format_iso_ms(history_cut_ms(now_zoned_ms)); }

std::vector<DayAnchor> parse_day_anchors(std::string_view text) {
  // The JSON reader takes one value with white space around it, so text
  // after the array already fails it.
  auto parsed = json::parse_text(text);
  if (!parsed.ok() || parsed->kind != json::Kind::Array) return {};
  std::vector<DayAnchor> anchors;
  anchors.reserve(parsed->items.size());
  for (const json::Value& pair : parsed->items) {
    if (pair.kind != json::Kind::Array || pair.items.size() != 2) return {};
    if (pair.items[0].kind != json::Kind::Int || pair.items[1].kind != json::Kind::Int) return {};
    anchors.push_back(DayAnchor{pair.items[0].integer, pair.items[1].integer});
  }
  return anchors;
}

Result<TimelineSnapshot> load_snapshot(Connection& conn, const Clocks& clocks) { return load(conn, clocks, {}); }

Result<TimelineSnapshot> load_snapshot_for_viewer(Connection& conn, std::optional<std::string_view> viewer_id,
                                                  const Clocks& clocks) {
  return load_for_viewer(conn, viewer_id, clocks, {});
}

Result<TimelineSnapshot> load_visible_snapshot(Connection& conn, SnapshotViewer viewer, const Clocks& clocks) {
  return load_for_viewer(conn, viewer, clocks, {});
}

Result<TimelineSnapshot> lock_and_load_snapshot(DbState& state, SnapshotViewer viewer, const Clocks& clocks) {
  DbState::Lock held = state.lock();
  return log_db_failure(load_visible_snapshot(held.conn(), viewer, clocks));
}

Result<TimelineSnapshot> db_get_timeline(DbState& state, SnapshotViewer viewer, const Clocks& clocks) {
  DbState::Lock held = state.lock();
  std::optional<std::vector<Slot>> unchanged;
  auto relaid = relayout_and_save_keeping_read(held.conn(), clocks.utc);
  if (relaid.ok()) {
    unchanged = std::move(*relaid);
  } else {
    std::cerr << "layout skipped: " << relaid.error_text() << '\n';
  }
  return log_db_failure(load_for_viewer(held.conn(), viewer, clocks, std::move(unchanged)));
}

}  // namespace tidemarrow::db
