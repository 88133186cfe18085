/*
 * Changes who leads a team, whom a person reports to and the person's role text, all held in
 * columns of the assignees table, where an empty lead_id means reporting to nobody. Each command
 * runs a helper ending in _locked inside run_write; the helper first requires the person to be
 * stored and ends with touch_updated_at. Switching Admin reads the current mark and lead once,
 * lets turn_admin_on or turn_admin_off decide from that reading, and then runs the shared repair
 * pass. Choosing a lead goes through check_lead before anything is written.
 */
#include "ops/people/people_leads_roles.hh"

#include <cstdint>

#include "ops/write_frame.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/people_checks.hh"
#include "store/people_text.hh"
#include "store/upgrade/feed_and_people_upkeep.hh"

namespace tidemarrow::db {
namespace {

Error refusal(std::string_view text) { return make_error(std::string(text)); }

Result<std::string> text_column(const Statement& row) { return row.text(0); }

// The person's mark and lead as they were before the change; the turn_admin helpers decide from
// this copy and don't read the row again.
struct AdminAndLead {
  bool admin = false;
  std::string lead_id;
};

Result<AdminAndLead> admin_and_lead(Connection& conn, std::string_view person_id) {
  return conn.query_one(
      "SELECT admin, lead_id FROM assignees WHERE id = ?1",
      [](const Statement& row) -> Result<AdminAndLead> {
        TRY_ASSIGN(const std::int64_t admin, row.integer(0));
        TRY_ASSIGN(std::string lead, row.text(1));
        // Any stored number other than 0 counts as Admin on; check_lead reads the lead's mark by
        // the same rule.
        return AdminAndLead{admin != 0, std::move(lead)};
      },
      person_id);
}

// What check_lead needs to know of the proposed lead: the team to compare and whether they may
// have reports at all.
struct LeadRow {
  std::string team_id;
  bool admin = false;
};

// Whether the person is the department admin of their own department.
Result<bool> is_own_department_admin(Connection& conn, std::string_view person_id) {
  // Both conditions matter: a person named as admin of a team other than their own yields no row.
  // Only the presence of a row counts, not the 1 it holds.
  TRY_ASSIGN(const auto found,
             conn.query_optional(
                 "SELECT 1 FROM teams t JOIN assignees a ON a.id = ?1 WHERE t.admin_id = a.id AND t.id = a.team_id",
                 [](const Statement& row) { return row.integer(0); }, person_id));
  return found.has_value();
}

// The person takes the old lead's team over: the old lead's other people
// and the old lead report to the person, who reports where the old lead did.
Status take_team_over(Connection& conn, std::string_view person_id, const std::string& old_lead) {
  // The person still has the old lead as their own lead here, so without `id != ?1` they would end
  // up reporting to themselves.
  TRY(conn.execute("UPDATE assignees SET lead_id = ?1 WHERE lead_id = ?2 AND id != ?1", person_id, old_lead));
  // Must be read before the next UPDATE overwrites the old lead's lead_id. If X leads P and Q and
  // reports to T, turning P on gives Q to P, X to P without Admin, and P to T with Admin. A failed
  // read counts as no lead.
  auto upper = lead_of(conn, old_lead);
  const std::string old_leads_lead = upper.ok() ? std::move(upper).value() : std::string();
  TRY(conn.execute("UPDATE assignees SET admin = 0, lead_id = ?1 WHERE id = ?2", person_id, old_lead));
  return conn.execute("UPDATE assignees SET admin = 1, lead_id = ?1 WHERE id = ?2", old_leads_lead, person_id);
}

// Someone who is already Admin keeps their lead and team untouched. Otherwise the current lead
// decides between simply becoming a lead and taking a team over.
Status turn_admin_on(Connection& conn, std::string_view person_id, const AdminAndLead& current) {
  if (current.admin) return {};
  constexpr std::string_view kLeadOfNobody = "UPDATE assignees SET admin = 1, lead_id = '' WHERE id = ?1";
  if (current.lead_id.empty()) return conn.execute(kLeadOfNobody, person_id);
  // Without this question, take_team_over would clear the department admin's own mark and put them
  // under the person.
  TRY_ASSIGN(const bool beside_department_admin, is_own_department_admin(conn, current.lead_id));
  if (beside_department_admin) return conn.execute(kLeadOfNobody, person_id);
  return take_team_over(conn, person_id, current.lead_id);
}

Status turn_admin_off(Connection& conn, std::string_view person_id, const AdminAndLead& current) {
  if (!current.admin) return {};
  // Counts only those who name the person directly as lead; a single one is enough to refuse. When
  // nobody does, the mark is cleared and the person's own lead_id stays as it is.
  TRY_ASSIGN(const std::int64_t reports, conn.query_one(
                                             "SELECT COUNT(*) FROM assignees WHERE lead_id = ?1",
                                             [](const Statement& row) { return row.integer(0); }, person_id));
  if (reports >= 1) {
    return refusal("A team always has a lead: turn Admin on for one of its people to hand the team over");
  }
  return conn.execute("UPDATE assignees SET admin = 0 WHERE id = ?1", person_id);
}

Status set_admin_locked(Connection& conn, std::string_view person_id, bool admin, const Clocks& clocks) {
  TRY(require_person(conn, person_id));
  TRY_ASSIGN(const AdminAndLead current, admin_and_lead(conn, person_id));
  if (admin) {
    TRY(turn_admin_on(conn, person_id, current));
  } else {
    TRY(turn_admin_off(conn, person_id, current));
  }
  // Runs after both branches, even when the mark was already as asked and nothing was written
  // above.
  TRY(repair_leads_and_admins(conn));
  return touch_updated_at(conn, clocks.utc);
}

// Whether the person is met walking up from the lead, at most 64 links. A
// chain that ends, cannot be read, or is longer than that is accepted.
bool lead_chain_reaches(Connection& conn, std::string_view lead_id, std::string_view person_id) {
  std::string current(lead_id);
  // The bound ends the walk when the stored links already form a loop that doesn't contain the
  // person. The starting lead isn't compared with the person, since check_lead has ruled that case
  // out. If B reports to A, asking A to report to B starts at B, finds A in the first step and
  // returns true.
  for (int step = 0; step < kLeadChainSteps; ++step) {
    auto next = lead_of(conn, current);
    if (!next.ok() || next->empty()) return false;
    if (*next == person_id) return true;
    current = std::move(next).value();
  }
  return false;
}

// The checks run from cheap to costly: the self test needs no query, and the chain walk, with up
// to 64 queries, comes last.
Status check_lead(Connection& conn, std::string_view person_id, std::string_view lead_id) {
  if (lead_id == person_id) return refusal("A person can't report to themselves");
  auto lead = conn.query_one(
      "SELECT team_id, admin FROM assignees WHERE id = ?1",
      [](const Statement& row) -> Result<LeadRow> {
        TRY_ASSIGN(std::string team, row.text(0));
        TRY_ASSIGN(const std::int64_t admin, row.integer(1));
        return LeadRow{std::move(team), admin != 0};
      },
      lead_id);
  // Whatever made the query fail, a missing row included, is answered with this text instead of
  // the database's own.
  if (!lead.ok()) return refusal("This team lead no longer exists");
  const std::string& lead_team = lead->team_id;
  TRY_ASSIGN(const std::string person_team,
             conn.query_one("SELECT team_id FROM assignees WHERE id = ?1", text_column, person_id));
  // The empty test is needed because two people without a team would otherwise compare as equal
  // and pass as teammates.
  if (person_team.empty() || person_team != lead_team) {
    return refusal("A person can only report to a team lead of their own team");
  }
  if (!lead->admin) return refusal("Only a team lead (admin) can have people reporting to them");
  if (lead_chain_reaches(conn, lead_id, person_id)) return refusal("This team lead already reports to this person");
  return {};
}

Status set_lead_locked(Connection& conn, std::string_view person_id, std::string_view lead_id, const Clocks& clocks) {
  TRY(require_person(conn, person_id));
  // An empty lead has no row to check, so it goes straight to the UPDATE and is stored as "".
  if (!lead_id.empty()) TRY(check_lead(conn, person_id, lead_id));
  TRY(conn.execute("UPDATE assignees SET lead_id = ?1 WHERE id = ?2", lead_id, person_id));
  return touch_updated_at(conn, clocks.utc);
}

Status set_role_locked(Connection& conn, std::string_view person_id, std::string_view role, const Clocks& clocks) {
  TRY(require_person(conn, person_id));
  TRY(conn.execute("UPDATE assignees SET role = ?1 WHERE id = ?2", role, person_id));
  TRY(set_meta_flag(conn, meta_key::kAssigneesCustomized));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

Result<std::string> lead_of(Connection& conn, std::string_view person_id) {
  // A stored person without a lead gives a successful "", while a person not stored gives a
  // failure; callers that need a real lead must test both, as lead_chain_reaches does.
  return conn.query_one("SELECT lead_id FROM assignees WHERE id = ?1", text_column, person_id);
}

Result<TimelineSnapshot> db_set_assignee_admin(DbState& state, std::string_view person_id, bool admin,
                                               SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return set_admin_locked(conn, person_id, admin, clocks); });
}

Result<TimelineSnapshot> db_set_assignee_lead(DbState& state, std::string_view person_id,
                                              std::optional<std::string_view> lead_id, SnapshotViewer viewer, const Clocks& clocks) {
  // Turns an absent lead into "", so the helper has just one value for reporting to nobody.
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return set_lead_locked(conn, person_id, lead_id.value_or(""), clocks); });
}

Result<TimelineSnapshot> db_set_assignee_role(DbState& state, std::string_view person_id, std::string_view role,
                                              SnapshotViewer viewer, const Clocks& clocks) {
  const std::string_view trimmed = trim_white_space(role);
  // Only the length is checked, and 60 characters still pass; unlike a name in db_update_assignee,
  // an empty role is accepted.
  if (character_count(trimmed) > kRoleMaxChars) return refusal("The role is too long");
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return set_role_locked(conn, person_id, trimmed, clocks); });
}

}  // namespace tidemarrow::db
