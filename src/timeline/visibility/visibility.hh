#pragma once
// Who may see whom on the shared timeline, and the snapshot cut down to it.
// The viewer is passed in; which person is signed in is the caller's
// business. A viewer that was never set sees everything (start-up work with
// nobody signed in yet); a viewer that is empty or names nobody sees nothing.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow {

using TextSet = std::unordered_set<std::string>;

// Everyone, or exactly the listed person ids (possibly none).
struct Visibility {
  bool everyone = false;
  TextSet ids;

  bool sees(const std::string& person_id) const { return everyone || ids.contains(person_id); }
  bool sees_nobody() const { return !everyone && ids.empty(); }
};

// A general admin sees everyone. Any other known viewer sees themselves, the
// members of the departments they administer, their peers (same department
// and same lead), their own lead, and, when they lead others, everyone who
// reports to them directly or down the chain.
Visibility visible_people(const std::vector<Assignee>& people, const std::vector<Team>& teams,
                          std::optional<std::string_view> viewer_id);

// Cuts the snapshot to what the viewer may see. Comments and holes go with
// their slots; a department stays when a visible person belongs to it or the
// viewer administers it. `anchorStart` and `updatedAt` never change.
void filter_snapshot_for_viewer(TimelineSnapshot& snapshot, std::optional<std::string_view> viewer_id);

// The list cuts of the filter, each keeping its matching items in order.
void retain_visible_assignees(std::vector<Assignee>& people, const Visibility& visible);
void retain_visible_rows(std::vector<PersonRow>& rows, const Visibility& visible);
void retain_visible_slots(std::vector<Slot>& slots, const Visibility& visible);
void retain_visible_comments(std::vector<SlotComment>& comments, const TextSet& kept_slot_ids);
void retain_visible_teams(std::vector<Team>& teams, const TextSet& kept_team_ids, std::string_view viewer_id);
void retain_visible_holes(std::vector<std::string>& holes, const TextSet& kept_slot_ids);

}  // namespace tidemarrow
