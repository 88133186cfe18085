#pragma once
// Editing a person's name and photo, removing people (alone or with all who
// report to them, however deep), and putting people into the order the
// timeline lists them in.
//
// The local accounts linked to people live outside the database: the two
// commands that touch them run their database step here and their account
// step through PeopleAccountSteps, which the accounts module provides.
// Checks that need no database come before the DbState lock; once it is
// held every failure is logged with the tag "db" before it is returned.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// The longest name, in characters after trimming, and the largest photo
// text, in bytes as given.
inline constexpr std::size_t kNameMaxChars = 80;
inline constexpr std::size_t kPhotoMaxBytes = 2'000'000;

// Stores the trimmed name and, when one is given (even ""), the photo text
// ("" removes the photo). An absent photo keeps the stored one.
Result<TimelineSnapshot> db_update_assignee(DbState& state, std::string_view person_id, std::string_view name,
                                            std::optional<std::string_view> photo,
                                            SnapshotViewer viewer, const Clocks& clocks = default_clocks());

// Everyone who reports to the person, directly first, then their reports
// and so on, each once; a loop in the lead links ends the walk.
Result<std::vector<std::string>> reports_of(Connection& conn, std::string_view person_id);

// The person, followed by their reports when `with_reports` is true.
Result<std::vector<std::string>> people_to_delete(DbState& state, std::string_view person_id, bool with_reports);

// Removes every listed person with their rows, slots and the comments on
// them, in one transaction; the first id not stored refuses the whole list.
Result<TimelineSnapshot> db_delete_assignee(DbState& state, const std::vector<std::string>& person_ids,
                                            SnapshotViewer viewer, const Clocks& clocks = default_clocks());

// The listed people (unknown and repeated ids dropped) trade places among
// the positions they hold; everyone else stays. Positions are renumbered
// from 0.
Result<TimelineSnapshot> db_reorder_assignees(DbState& state, const std::vector<std::string>& ordered_ids,
                                              SnapshotViewer viewer, const Clocks& clocks);

// The account side of editing and deleting people, held by the accounts
// module. Each step runs without the database lock.
struct PeopleAccountSteps {
  // Gives the linked accounts the new name (as sent) and, when one is
  // given, the photo.
  std::function<Status(std::string_view person_id, std::string_view name, std::optional<std::string_view> photo)>
      rename_linked_users;
  // Removes the accounts linked to the person.
  std::function<Status(std::string_view person_id)> remove_linked_users;
};

inline constexpr std::string_view kCantDeleteOwnProfile = "You can't delete the profile you are signed in with";

// The database change, then the accounts' rename. When the account step
// fails its text is the answer, and the committed database change stays.
Result<TimelineSnapshot> update_assignee(DbState& state, std::string_view person_id, std::string_view name,
                                         std::optional<std::string_view> photo, const PeopleAccountSteps& accounts,
                                         SnapshotViewer viewer, const Clocks& clocks);

// The people to delete; refused as a whole when the acting (signed-in)
// person is among them; the database deletion; then the accounts of each
// deleted person, in list order, the first failure being the answer.
Result<TimelineSnapshot> delete_assignee(DbState& state, std::string_view person_id, bool with_reports,
                                         std::string_view acting_person_id, const PeopleAccountSteps& accounts,
                                         SnapshotViewer viewer, const Clocks& clocks);

}  // namespace tidemarrow::db
