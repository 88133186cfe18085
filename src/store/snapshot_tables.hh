#pragma once
// The small tables of the timeline snapshot as they are read for it: the
// people (departments first, in their order), the departments, the person
// rows and the comments, each in the order the snapshot lists them. A stored
// line that cannot be read is passed over. The caller holds the DbState lock.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// A person's stored day-start history ("day_anchors"): a JSON array of
// [from, offset] integer pairs. Anything else, or anything but white space
// after the array, gives an empty history.
std::vector<DayAnchor> parse_day_anchors(std::string_view text);

Result<std::vector<Assignee>> read_snapshot_people(Connection& conn);
Result<std::vector<Team>> read_snapshot_teams(Connection& conn);
// By person, then sort order; versions are left empty.
Result<std::vector<PersonRow>> read_snapshot_person_rows(Connection& conn);
// Every stored comment, oldest first (ties by id).
Result<std::vector<SlotComment>> read_all_comments(Connection& conn);

// A comment of a shown slot, with the person of that slot.
struct ShownComment {
  SlotComment comment;
  std::string slot_person;
};
// The comments of the slots that end at or after `cut_text`, in the order
// of read_all_comments.
Result<std::vector<ShownComment>> read_shown_comments(Connection& conn, const std::string& cut_text);

}  // namespace tidemarrow::db
