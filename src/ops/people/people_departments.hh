#pragma once
// Departments (stored as `teams`): putting a person into one, creating,
// renaming and deleting them, and naming a member as department admin.
//
// Each operation answers checks that need no database before it takes the
// DbState lock; once it holds the lock every failure, refusals included, is
// logged with the tag "db" before it is returned. Success answers the
// snapshot narrowed for the signed-in person.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// The person joins the department (nothing or "" = no department) and goes
// to the end of the one list of all people. Refused while people outside the
// target department report to the person.
Result<TimelineSnapshot> db_set_assignee_team(DbState& state, std::string_view person_id,
                                              std::optional<std::string_view> team_id,
                                              SnapshotViewer viewer, const Clocks& clocks);

// A new department named by the trimmed name, last in the order. With a
// person (even ""), the person must exist before anything is created, and
// is then moved into it by db_set_assignee_team under a lock of its own; a
// refusal of that step leaves the new department in place, empty.
Result<TimelineSnapshot> db_create_team(DbState& state, std::string_view name,
                                        std::optional<std::string_view> person_id,
                                        SnapshotViewer viewer, const Clocks& clocks);

Result<TimelineSnapshot> db_rename_team(DbState& state, std::string_view team_id, std::string_view name,
                                        SnapshotViewer viewer, const Clocks& clocks);

// Where one member of a deleted department goes; no target = not chosen.
struct TeamMove {
  std::string person_id;
  std::optional<std::string> team_id;
  bool operator==(const TeamMove&) const = default;
};

// Moves every member to the target of the first pair naming them, then
// deletes the department. Every member is checked before anything is
// written. Lead links are left for the next repair.
Result<TimelineSnapshot> db_delete_team(DbState& state, std::string_view team_id, const std::vector<TeamMove>& moves,
                                        SnapshotViewer viewer, const Clocks& clocks);

// Names a member as the department's admin; nothing or "" clears it.
Result<TimelineSnapshot> db_set_department_admin(DbState& state, std::string_view team_id,
                                                 std::optional<std::string_view> person_id,
                                                 SnapshotViewer viewer, const Clocks& clocks);

}  // namespace tidemarrow::db
