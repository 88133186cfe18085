/*
 * Edits, deletes and reorders the stored people. The database commands check what they can without
 * a connection, then hand a lambda to run_write, or to run_locked for the read-only list, and a
 * helper ending in _locked does the SQL. The helpers that write set the customized flag and finish
 * with touch_updated_at, and TRY leaves at the first failing step. Deleting takes three stages in
 * order: collect the ids, delete their rows, then run the account hook for each id.
 */
#include "ops/people/people_edit.hh"

#include <algorithm>
#include <set>

#include "ops/write_frame.hh"
#include "store/list_filters.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/people_checks.hh"
#include "store/people_text.hh"
#include "store/row_readers.hh"
#include "store/sql/row_collect.hh"
#include "store/upgrade/feed_and_people_upkeep.hh"
#include "store/upgrade/seed_people.hh"

namespace tidemarrow::db {
namespace {

Error refusal(std::string_view text) { return make_error(std::string(text)); }

// Compares the id with the list seed_people() returns; delete_one uses the answer to decide
// whether a deletion leaves a mark behind.
bool is_seeded_person(std::string_view person_id) {
  const std::vector<Assignee> seeded = seed_people();
  return std::any_of(seeded.begin(), seeded.end(), [&](const Assignee& a) { return a.id == person_id; });
}

Status update_locked(Connection& conn, std::string_view person_id, std::string_view name,
                     std::optional<std::string_view> photo, const Clocks& clocks) {
  TRY(require_person(conn, person_id));
  TRY(conn.execute("UPDATE assignees SET name = ?1 WHERE id = ?2", name, person_id));
  // This tests whether a photo was passed, not whether it has text: "" is written over the stored
  // photo, while an absent one skips the statement.
  if (photo) TRY(conn.execute("UPDATE assignees SET avatar_url = ?1 WHERE id = ?2", *photo, person_id));
  TRY(set_meta_flag(conn, meta_key::kAssigneesCustomized));
  return touch_updated_at(conn, clocks.utc);
}

Result<std::vector<std::string>> to_delete_locked(Connection& conn, std::string_view person_id, bool with_reports) {
  TRY(require_person(conn, person_id));
  // The person comes first in the list, ahead of their reports; delete_assignee later walks the
  // accounts in this same order.
  std::vector<std::string> ids{std::string(person_id)};
  if (with_reports) {
    TRY_ASSIGN(std::vector<std::string> reports, reports_of(conn, person_id));
    ids.insert(ids.end(), reports.begin(), reports.end());
  }
  return ids;
}

Status delete_one(Connection& conn, const std::string& id) {
  // Comments are found through the person's slots, so they must go first: once the slots are
  // deleted, the subquery would match nothing and the comments would stay.
  TRY(conn.execute("DELETE FROM comments WHERE slot_id IN (SELECT id FROM slots WHERE assignee_id = ?1)", id));
  TRY(conn.execute("DELETE FROM slots WHERE assignee_id = ?1", id));
  TRY(conn.execute("DELETE FROM person_rows WHERE assignee_id = ?1", id));
  TRY(conn.execute("DELETE FROM assignees WHERE id = ?1", id));
  // The mark has a key of its own for each id and is set only for people from the seed list;
  // others leave no mark here.
  if (is_seeded_person(id)) TRY(set_meta_flag(conn, meta_key::deleted_assignee(id)));
  return {};
}

Status delete_locked(Connection& conn, const std::vector<std::string>& ids, const Clocks& clocks) {
  // A separate pass, so that each id is checked before the first row is deleted. An id listed
  // twice passes both checks, and its second round of deletes simply matches no rows.
  for (const std::string& id : ids) TRY(require_person(conn, id));
  for (const std::string& id : ids) TRY(delete_one(conn, id));
  // Runs once, after the last deletion: people who stay may still hold a deleted person's id as
  // their lead, because delete_one doesn't touch the lead_id of others.
  TRY(repair_leads_and_admins(conn));
  TRY(set_meta_flag(conn, meta_key::kAssigneesCustomized));
  // Counts the slots of all people, not just the deleted ones, so the flag below is set only when
  // the whole table is empty.
  TRY_ASSIGN(const std::int64_t slots_left,
             conn.query_one("SELECT COUNT(*) FROM slots", [](const Statement& row) { return row.integer(0); }));
  if (slots_left == 0) TRY(set_meta_flag(conn, meta_key::kSlotsCleared));
  return touch_updated_at(conn, clocks.utc);
}

// With stored order a, b, c, d and a request of d, x, b, d, the loop keeps d, b. These two trade
// the positions they hold, giving a, d, c, b, stored as 0 to 3.
Status reorder_locked(Connection& conn, const std::vector<std::string>& ordered_ids, const Clocks& clocks) {
  TRY_ASSIGN(const std::vector<std::string> current,
             query_rows(conn, "SELECT id FROM assignees ORDER BY sort_order", RowPolicy::Stop,
                        [](const Statement& row) { return row.text(0); }));
  const std::set<std::string> known(current.begin(), current.end());
  std::vector<std::string> listed;
  std::set<std::string> kept;
  for (const std::string& id : ordered_ids) {
    // The known test comes first, so an unknown id never enters `kept`; insert().second is false
    // for a repeat, so the first mention of an id decides its place.
    if (known.contains(id) && kept.insert(id).second) listed.push_back(id);
  }
  const std::vector<std::string> order = reorder_ids(current, listed);
  // Writes the position of every id in the new order, moved or not, which also closes gaps left by
  // earlier deletions.
  for (std::size_t i = 0; i < order.size(); ++i) {
    TRY(conn.execute("UPDATE assignees SET sort_order = ?1 WHERE id = ?2", static_cast<std::int64_t>(i), order[i]));
  }
  TRY(set_meta_flag(conn, meta_key::kAssigneesCustomized));
  return touch_updated_at(conn, clocks.utc);
}

}  // namespace

// Walks down level by level over pairs loaded once; `frontier` holds only the people found in the
// previous round. If B reports to A and C to B, starting at A gives B, then C, then an empty round
// that ends the loop.
Result<std::vector<std::string>> reports_of(Connection& conn, std::string_view person_id) {
  TRY_ASSIGN(const std::vector<PersonLead> pairs, person_leads(conn));
  std::vector<std::string> result;
  std::set<std::string> found;
  std::set<std::string> frontier{std::string(person_id)};
  while (true) {
    // The start person and `found` go into the filter so that people already met can be left out;
    // with A and B leading each other, the walk would otherwise not end.
    const std::vector<PersonLead> next = filter_reports(pairs, frontier, person_id, found);
    if (next.empty()) break;
    frontier.clear();
    for (const PersonLead& pair : next) {
      result.push_back(pair.person_id);
      found.insert(pair.person_id);
      frontier.insert(pair.person_id);
    }
  }
  return result;
}

Result<TimelineSnapshot> db_update_assignee(DbState& state, std::string_view person_id, std::string_view name,
                                            std::optional<std::string_view> photo, SnapshotViewer viewer, const Clocks& clocks) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return refusal("Enter a name");
  // Both limits are inclusive: 80 characters pass and 81 are refused. The name is measured after
  // trimming, the photo in bytes exactly as it came.
  if (character_count(trimmed) > kNameMaxChars) return refusal("The name is too long");
  if (photo && photo->size() > kPhotoMaxBytes) return refusal("This photo is too large");
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return update_locked(conn, person_id, trimmed, photo, clocks); });
}

Result<std::vector<std::string>> people_to_delete(DbState& state, std::string_view person_id, bool with_reports) {
  // Only reads, so it goes through run_locked and yields no snapshot; db_delete_assignee checks
  // the ids again in its own call.
  return run_locked(state, [&](Connection& conn) { return to_delete_locked(conn, person_id, with_reports); });
}

Result<TimelineSnapshot> db_delete_assignee(DbState& state, const std::vector<std::string>& person_ids,
                                            SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return delete_locked(conn, person_ids, clocks); });
}

Result<TimelineSnapshot> db_reorder_assignees(DbState& state, const std::vector<std::string>& ordered_ids,
                                              SnapshotViewer viewer, const Clocks& clocks) {
  return run_write(state, viewer, clocks,
                   [&](Connection& conn) { return reorder_locked(conn, ordered_ids, clocks); });
}

Result<TimelineSnapshot> update_assignee(DbState& state, std::string_view person_id, std::string_view name,
                                         std::optional<std::string_view> photo, const PeopleAccountSteps& accounts,
                                         SnapshotViewer viewer, const Clocks& clocks) {
  TRY_ASSIGN(TimelineSnapshot snapshot, db_update_assignee(state, person_id, name, photo, viewer, clocks));
  // Calling an empty std::function throws, hence the test. The hook gets the untrimmed `name`, and
  // only after the database step has succeeded.
  if (accounts.rename_linked_users) TRY(accounts.rename_linked_users(person_id, name, photo));
  return snapshot;
}

Result<TimelineSnapshot> delete_assignee(DbState& state, std::string_view person_id, bool with_reports,
                                         std::string_view acting_person_id, const PeopleAccountSteps& accounts,
                                         SnapshotViewer viewer, const Clocks& clocks) {
  TRY_ASSIGN(const std::vector<std::string> ids, people_to_delete(state, person_id, with_reports));
  // Looks through the whole list, so deleting a lead with their reports is also refused when the
  // acting person is one of those reports. An empty acting id skips the check.
  if (!acting_person_id.empty() && std::find(ids.begin(), ids.end(), acting_person_id) != ids.end()) {
    return refusal(kCantDeleteOwnProfile);
  }
  TRY_ASSIGN(TimelineSnapshot snapshot, db_delete_assignee(state, ids, viewer, clocks));
  // Reached only after the database deletion succeeded, so a refused deletion leaves the accounts
  // alone.
  if (accounts.remove_linked_users) {
    for (const std::string& id : ids) TRY(accounts.remove_linked_users(id));
  }
  return snapshot;
}

}  // namespace tidemarrow::db
