/*
 * Reads people, teams, person rows and comments from the database into plain structs. Each public
 * read pairs a fixed SELECT with a reader function and hands both to query_rows under
 * RowPolicy::Skip. The readers take values by position, so a SELECT's column list and its reader
 * must change together. Day anchors are stored as JSON text inside the person's row and are parsed
 * while that row is read.
 */
#include "store/snapshot_tables.hh"

#include <utility>

#include "base/json/read.hh"
#include "store/sql/row_collect.hh"

namespace tidemarrow::db {
namespace {

// People without a team come first, and so do those whose team_id matches no stored team, since
// the LEFT JOIN leaves t.id NULL for both. The others follow by team order, then by their own. Two
// teams with the same sort_order would have their people mixed.
constexpr std::string_view kSelectPeople =
    "SELECT a.id, a.name, a.role, a.avatar_color, a.avatar_url, a.sort_order, a.asana_gid, a.team_id, a.admin, "
    "a.time_zone, a.day_anchors, a.lead_id, a.general_admin\n"
    "         FROM assignees a LEFT JOIN teams t ON t.id = a.team_id\n"
    "         ORDER BY CASE WHEN t.id IS NULL THEN 0 ELSE 1 END, t.sort_order, a.sort_order";
// The order is that of the person_rows_by_person index, so SQLite can walk the index instead of
// sorting.
constexpr std::string_view kSelectRows =
    "SELECT id, assignee_id, sort_order FROM person_rows ORDER BY assignee_id, sort_order";
// The comments of the loaded slots are picked in memory from the loaded ids:
// a subquery over `slots` would read that whole table a second time.
constexpr std::string_view kSelectComments =
    "SELECT id, slot_id, author_id, body, created_at, author_name FROM comments ORDER BY created_at, id";
// end_at is compared as text, so the bound cut must be written in the same form as the stored
// times. A slot that ends exactly at the cut still counts, and a comment whose slot is not stored
// drops out through the join.
constexpr std::string_view kSelectShownComments =
    "SELECT c.id, c.slot_id, c.author_id, c.body, c.created_at, c.author_name, s.assignee_id\n"
    "  FROM comments c JOIN slots s ON s.id = c.slot_id WHERE s.end_at >= ?1 ORDER BY c.created_at, c.id";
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
  // Text that does not parse gives an empty list and does not fail the person.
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

// kSelectShownComments starts with the same six columns as kSelectComments, which lets
// read_comment serve both; the slot's person follows at position 6.
Result<ShownComment> read_shown_comment(const Statement& row) {
  ShownComment shown;
  TRY_ASSIGN(shown.comment, read_comment(row));
  TRY_ASSIGN(shown.slot_person, row.text(6));
  return shown;
}

Result<Team> read_team(const Statement& row) {
  Team t;
  TRY_ASSIGN(t.id, row.text(0));
  TRY_ASSIGN(t.name, row.text(1));
  TRY_ASSIGN(t.sort_order, row.integer(2));
  TRY_ASSIGN(t.admin_id, row.text(3));
  return t;
}

}  // namespace

Result<std::vector<Assignee>> read_snapshot_people(Connection& conn) {
  return query_rows(conn, kSelectPeople, RowPolicy::Skip, read_person);
}

Result<std::vector<Team>> read_snapshot_teams(Connection& conn) {
  return query_rows(conn, kSelectTeams, RowPolicy::Skip, read_team);
}

Result<std::vector<PersonRow>> read_snapshot_person_rows(Connection& conn) {
  return query_rows(conn, kSelectRows, RowPolicy::Skip, read_person_row);
}

// Comments of slots that are not loaded, or no longer stored, are in the result too; the caller
// has to pick by slot_id.
Result<std::vector<SlotComment>> read_all_comments(Connection& conn) {
  return query_rows(conn, kSelectComments, RowPolicy::Skip, read_comment);
}

Result<std::vector<ShownComment>> read_shown_comments(Connection& conn, const std::string& cut_text) {
  return query_rows(conn, kSelectShownComments, RowPolicy::Skip, read_shown_comment, cut_text);
}

// All or nothing: "[[1000,60000],[2000,0]]" gives two anchors, while "[[1000,60000],[2000]]" gives
// none, because one malformed pair discards those already read.
std::vector<DayAnchor> parse_day_anchors(std::string_view text) {
  // The JSON reader takes one value with white space around it, so text
  // after the array already fails it.
  auto parsed = json::parse_text(text);
  if (!parsed.ok() || parsed->kind != json::Kind::Array) return {};
  std::vector<DayAnchor> anchors;
  anchors.reserve(parsed->items.size());
  for (const json::Value& pair : parsed->items) {
    // The size is checked before the two items are read by index below.
    if (pair.kind != json::Kind::Array || pair.items.size() != 2) return {};
    if (pair.items[0].kind != json::Kind::Int || pair.items[1].kind != json::Kind::Int) return {};
    anchors.push_back(DayAnchor{ZonedMs(pair.items[0].integer), Duration(pair.items[1].integer)});
  }
  return anchors;
}

}  // namespace tidemarrow::db
