/*
 * Builds the rights that Asana commands declare, for the connection, the import, comments and
 * re-assigning. Each right wraps a rule that receives a RoleCheck, with the actor, their scope,
 * the people they see and the database connection, plus the decoded arguments named through
 * `needs`. The rules let a general admin pass before any query; the import, comment and re-assign
 * rules judge everyone else by the stored slots and assignees. A query that fails ends the rule
 * with its error, so the call is not let through.
 */
#include "app/rights/asana_rights.hh"

#include <string>
#include <unordered_set>
#include <vector>

#include "app/rights/command_rights.hh"
#include "timeline/types/command_args.hh"

namespace tidemarrow::rights {
namespace {

Error refusal(std::string_view text) { return make_error(std::string(text)); }

using dispatch::needs;

// The people the task stands with: those holding its open pieces; with
// none open, those holding any of its pieces (a done task still is its
// person's). One query, whatever the number of pieces.
Result<std::vector<std::string>> people_of_task(db::Connection& conn, std::string_view task_gid) {
  // One row per person, with 1 when at least one of their pieces is open. If A holds a done and a
  // pending piece and B a done one, the rows are (A, 1) and (B, 0), and only A is returned. Pieces
  // without an assignee are grouped under the empty id.
  TRY_ASSIGN(db::Statement held, conn.prepare_cached(
                                     "SELECT COALESCE(assignee_id, ''), MAX(status IN ('pending', 'started', 'return'))"
                                     "  FROM slots WHERE asana_gid = ?1 AND asana_gid != '' GROUP BY 1"));
  TRY(held.bind_all(task_gid));
  std::vector<std::string> open;
  std::vector<std::string> all;
  while (true) {
    TRY_ASSIGN(const bool has_row, held.step());
    if (!has_row) break;
    TRY_ASSIGN(std::string person, held.text(0));
    TRY_ASSIGN(const std::int64_t is_open, held.integer(1));
    // Copied here, because the next line moves the string away.
    if (is_open != 0) open.push_back(person);
    all.push_back(std::move(person));
  }
  return open.empty() ? all : open;
}

// The caller may change the slots of every person the task stands with.
Status may_act_on_task(const RoleCheck& check, std::string_view task_gid, std::string_view refused) {
  if (is_general_admin(check.scope, check.actor)) return {};
  TRY_ASSIGN(const std::vector<std::string> people, people_of_task(check.conn, task_gid));
  // With nobody to check, the loop below would let the call through, so a task without pieces is
  // refused here.
  if (people.empty()) return refusal(kTaskNotLinked);
  // One person the caller does not see is enough to refuse, even when the others are seen.
  for (const std::string& person : people) {
    if (!check.visible.sees(person)) return refusal(refused);
  }
  return {};
}

// A re-assign goes to a stored person whose slots the caller may change.
Status may_give_task_to(const RoleCheck& check, const std::string& gid) {
  if (is_general_admin(check.scope, check.actor)) return {};
  // The second condition keeps an empty gid from matching the people who have no Asana link.
  TRY_ASSIGN(db::Statement people,
             check.conn.prepare_cached("SELECT id FROM assignees WHERE asana_gid = ?1 AND asana_gid != ''"));
  TRY(people.bind_all(gid));
  while (true) {
    TRY_ASSIGN(const bool has_row, people.step());
    if (!has_row) break;
    TRY_ASSIGN(const std::string person, people.text(0));
    // Should several stored people share the gid, one the caller sees is enough, unlike the check
    // on the task's present people. No match at all ends in the refusal below.
    if (check.visible.sees(person)) return {};
  }
  return refusal(kCantReassignToPerson);
}

// Re-importing the linked people is every page's auto-sync; anyone else
// picked would join the team.
Status may_import(const RoleCheck& check, const std::vector<PickedPerson>& picked) {
  if (is_general_admin(check.scope, check.actor)) return {};
  std::unordered_set<std::string> linked;
  // The linked gids are read once into a set, so the number of picks adds no queries. Empty gids
  // are left out, so a pick with an empty gid counts as not linked. An empty list of picks passes.
  TRY_ASSIGN(db::Statement gids, check.conn.prepare_cached("SELECT asana_gid FROM assignees WHERE asana_gid != ''"));
  while (true) {
    TRY_ASSIGN(const bool has_row, gids.step());
    if (!has_row) break;
    TRY_ASSIGN(std::string gid, gids.text(0));
    linked.insert(std::move(gid));
  }
  for (const PickedPerson& person : picked) {
    if (!linked.contains(person.gid)) return refusal(kOnlyGeneralAdminAsanaNewPeople);
  }
  return {};
}

}  // namespace

bool offers_asana_connection(const RoleScope& scope, ActingPerson acting) { return is_general_admin(scope, acting); }

dispatch::Right general_admin_asana(std::string_view refused) {
  // The lambda copies the view, not its characters, so the text passed as `refused` has to outlive
  // the right.
  return role_checked("general admin (Asana connection)", [refused](const RoleCheck& check) -> Status {
    if (!offers_asana_connection(check.scope, check.actor)) return refusal(refused);
    return {};
  });
}

dispatch::Right asana_import_right() {
  return role_checked("every picked person of `people` linked already, or a general admin", may_import,
                      needs<std::vector<PickedPerson>>("people"));
}

dispatch::Right asana_comment_right() {
  return role_checked(
      "may change the slots of the people of Asana task `taskGid`",
      [](const RoleCheck& check, const std::string& task_gid) {
        return may_act_on_task(check, task_gid, kCantCommentOnTask);
      },
      needs<std::string>("taskGid"));
}

dispatch::Right asana_reassign_right() {
  return role_checked(
      "may change the slots of the people of Asana task `taskGid` and of `assigneeGid`",
      [](const RoleCheck& check, const std::string& task_gid, const std::string& assignee_gid) -> Status {
        // The task is judged before the receiver, so a caller who fails both checks gets the
        // refusal about the task.
        TRY(may_act_on_task(check, task_gid, kCantReassignTask));
        return may_give_task_to(check, assignee_gid);
      },
      needs<std::string>("taskGid"), needs<std::string>("assigneeGid"));
}

}  // namespace tidemarrow::rights
