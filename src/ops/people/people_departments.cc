/*
 * Moves people between departments, and creates, renames, deletes and names an admin for
 * departments. The _locked functions do the checks and the SQL under a lock already held. They are
 * reached through run_write, except for creation, which takes the lock itself and may then run the
 * assignment as a second step. Within each _locked function refusals come before the first write,
 * save in renaming, which writes and then reads the row count. The operations that rewrite
 * people's departments also set the customized flag.
 */
#include "ops/people/people_departments.hh"

#include <algorithm>
#include <string>

#include "base/uuid.hh"
#include "ops/write_frame.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/people_checks.hh"
#include "store/people_text.hh"
#include "store/row_readers.hh"
#include "store/sql/logged_failure.hh"
#include "store/upgrade/feed_and_people_upkeep.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kTeamNeedsName = "A team needs a name";
// Assignment and renaming answer with this text; deletion and the choice of an admin use
// kDepartmentGone.
constexpr std::string_view kTeamGone = "This team no longer exists";
constexpr std::string_view kDepartmentGone = "This department no longer exists";

Error refusal(std::string_view text) { return make_error(std::string(text)); }

// Whether the department is stored; a failed read counts as not stored.
bool team_exists(Connection& conn, std::string_view team_id) {
  auto found = conn.query_optional(
      "SELECT 1 FROM teams WHERE id = ?1", [](const Statement& row) { return row.integer(0); }, team_id);
  return found.ok() && found->has_value();
}

// Meant for COUNT queries, which give one row even when nothing matches, so query_one does not
// fail for want of a row.
Result<std::int64_t> count_of(Connection& conn, std::string_view sql, std::string_view a, std::string_view b) {
  return conn.query_one(
      sql, [](const Statement& row) { return row.integer(0); }, a, b);
}

Status set_team_locked(Connection& conn, std::string_view person_id, std::string_view team_id, const Clocks& clocks) {
  TRY(require_person(conn, person_id));
  // An empty id stands for no department, so only a named one is looked up.
  if (!team_id.empty() && !team_exists(conn, team_id)) return refusal(kTeamGone);
  // Counts the people this person leads who would end up in a different department. With two
  // reports in T1, a move to T2 or to no department counts 2 and is refused, while a move to T1
  // counts 0 and goes through.
  TRY_ASSIGN(const std::int64_t reports_elsewhere,
             count_of(conn, "SELECT COUNT(*) FROM assignees WHERE lead_id = ?1 AND team_id != ?2", person_id, team_id));
  if (reports_elsewhere >= 1) {
    return refusal("Hand the team over first: turn Admin on for one of its people");
  }
  // The maximum is taken over all people, the moved one included, so the order may have gaps: with
  // 0, 1 and 2 stored, moving the person at 1 gives them 3 and leaves 0, 2, 3. This happens even
  // when the department stays the same.
  TRY(conn.execute(
      "UPDATE assignees SET team_id = ?1, sort_order = (SELECT COALESCE(MAX(sort_order), -1) + 1 FROM assignees) "
      "WHERE id = ?2",
      team_id, person_id));
  // Runs after the UPDATE so that the repair sees the person in the new department.
  TRY(repair_leads_and_admins(conn));
  TRY(set_meta_flag(conn, meta_key::kAssigneesCustomized));
  return touch_updated_at(conn, clocks.utc);
}

Status create_team_locked(Connection& conn, std::string_view team_id, std::string_view name,
                          std::optional<std::string_view> person_id, const Clocks& clocks) {
  // Checked before the INSERT, so an unknown person leaves no new department behind. The person is
  // not moved here; db_create_team does that afterwards.
  if (person_id) TRY(require_person(conn, *person_id));
  TRY(conn.execute(
      "INSERT INTO teams (id, name, sort_order) VALUES (?1, ?2, (SELECT COALESCE(MAX(sort_order), -1) + 1 FROM teams))",
      team_id, name));
  return touch_updated_at(conn, clocks.utc);
}

Status rename_team_locked(Connection& conn, std::string_view team_id, std::string_view name, const Clocks& clocks) {
  TRY(conn.execute("UPDATE teams SET name = ?1 WHERE id = ?2", name, team_id));
  if (changed_rows(conn) == 0) return refusal(kTeamGone);
  return touch_updated_at(conn, clocks.utc);
}

// The first pair that names the person, or nullptr.
const TeamMove* move_of(const std::vector<TeamMove>& moves, const std::string& person_id) {
  // The result points into the caller's vector, so it holds only while that vector is unchanged,
  // as it is throughout delete_team_locked.
  const auto found =
      std::find_if(moves.begin(), moves.end(), [&](const TeamMove& move) { return move.person_id == person_id; });
  return found == moves.end() ? nullptr : &*found;
}

Status delete_team_locked(Connection& conn, std::string_view team_id,
                          const std::vector<TeamMove>& moves, const Clocks& clocks) {
  if (!team_exists(conn, team_id)) return refusal(kDepartmentGone);
  TRY_ASSIGN(const std::vector<std::string> members, department_member_ids(conn, team_id));
  // This loop only checks, so a refusal for the last member leaves the earlier ones unmoved. With
  // members A and B and the pairs A to T2, A to T3, B to T2, both go to T2 and the second pair for
  // A is ignored. Pairs naming people outside the department are ignored too, and an empty
  // department needs no pairs.
  for (const std::string& member : members) {
    const TeamMove* move = move_of(moves, member);
    if (move == nullptr || !move->team_id) return refusal("Choose a department for everyone in it");
    if (*move->team_id == team_id) return refusal("Choose another department");
    if (!team_exists(conn, *move->team_id)) return refusal(kDepartmentGone);
  }
  for (const std::string& member : members) {
    // Both dereferences rely on the loop above having found a pair with a target for this member.
    // Only the department changes; the place in the list of people stays.
    TRY(conn.execute("UPDATE assignees SET team_id = ?1 WHERE id = ?2", *move_of(moves, member)->team_id, member));
  }
  // Comes after the moves, so the members are already in their new departments when the row goes.
  TRY(conn.execute("DELETE FROM teams WHERE id = ?1", team_id));
  TRY(set_meta_flag(conn, meta_key::kAssigneesCustomized));
  return touch_updated_at(conn, clocks.utc);
}

Status set_admin_locked(Connection& conn, std::string_view team_id, std::string_view person_id, const Clocks& clocks) {
  if (!team_exists(conn, team_id)) return refusal(kDepartmentGone);
  // An empty id clears the admin, so there is no membership to check.
  if (!person_id.empty()) {
    auto team_of_person = conn.query_one(
        "SELECT team_id FROM assignees WHERE id = ?1", [](const Statement& row) { return row.text(0); }, person_id);
    // A missing row makes query_one fail, and that failure is answered as a missing person.
    if (!team_of_person.ok()) return refusal("This person no longer exists");
    if (*team_of_person != team_id) return refusal("The department admin must be in the department");
  }
  TRY(conn.execute("UPDATE teams SET admin_id = ?1 WHERE id = ?2", person_id, team_id));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

Result<TimelineSnapshot> db_set_assignee_team(DbState& state, std::string_view person_id,
                                              std::optional<std::string_view> team_id, SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return set_team_locked(conn, person_id, team_id.value_or(""), clocks); });
}

Result<TimelineSnapshot> db_create_team(DbState& state, std::string_view name,
                                        std::optional<std::string_view> person_id, SnapshotViewer viewer, const Clocks& clocks) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return refusal(kTeamNeedsName);
  // Made before the lock is taken, because both the INSERT and the later assignment need the same
  // id.
  const std::string team_id = new_uuid();
  {
    // The lock is held only to the end of this block, since the step that follows takes its own.
    // Other writes may come in between, and set_team_locked checks the person and the department
    // again.
    DbState::Lock held = state.lock();
    TRY(log_db_failure(create_team_locked(held.conn(), team_id, trimmed, person_id, clocks)));
  }
  if (person_id) return db_set_assignee_team(state, *person_id, team_id, viewer, clocks);
  return lock_and_load_snapshot(state, viewer, clocks);
}

Result<TimelineSnapshot> db_rename_team(DbState& state, std::string_view team_id, std::string_view name,
                                        SnapshotViewer viewer, const Clocks& clocks) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return refusal(kTeamNeedsName);
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return rename_team_locked(conn, team_id, trimmed, clocks); });
}

Result<TimelineSnapshot> db_delete_team(DbState& state, std::string_view team_id, const std::vector<TeamMove>& moves,
                                        SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return delete_team_locked(conn, team_id, moves, clocks); });
}

Result<TimelineSnapshot> db_set_department_admin(DbState& state, std::string_view team_id,
                                                 std::optional<std::string_view> person_id, SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return set_admin_locked(conn, team_id, person_id.value_or(""), clocks); });
}

}  // namespace tidemarrow::db
