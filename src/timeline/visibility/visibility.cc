#include "timeline/visibility/visibility.hh"

#include <utility>

namespace tidemarrow {

namespace {

template <class T, class Keep>
void retain_if(std::vector<T>& items, Keep keep) {
  std::erase_if(items, [&](const T& item) { return !keep(item); });
}

const Assignee* find_person(const std::vector<Assignee>& people, std::string_view id) {
  for (const Assignee& person : people) {
    if (person.id == id) return &person;
  }
  return nullptr;
}

// Everyone below the viewer in the lead chain, level by level. The walk keeps
// its own record of whom it has reached, so a report who is already visible
// for another reason (a department peer, say) still leads on to their own
// reports, and a cycle in the lead links still ends the walk.
// Walks down the lead chain a level at a time. A person who is already
// visible when reached is not collected, so the walk does not go below them;
// that also ends any cycle in the lead links.
void add_reports(const std::vector<Assignee>& people, const std::string& viewer, TextSet& visible) {
  TextSet frontier{viewer};
  while (!frontier.empty()) {
    TextSet next;
    for (const Assignee& person : people) {
      if (frontier.contains(person.lead_id) && !visible.contains(person.id)) next.insert(person.id);
    }
    for (const std::string& id : next) visible.insert(id);
    frontier = std::move(next);
  }
}

}  // namespace

Visibility visible_people(const std::vector<Assignee>& people, const std::vector<Team>& teams,
                          std::optional<std::string_view> viewer_id) {
  if (!viewer_id) return Visibility{.everyone = true, .ids = {}};
  // Nobody signed in, or a person who has since been removed: the safe
  // answer is an empty timeline.
  if (viewer_id->empty()) return Visibility{};
  const Assignee* viewer = find_person(people, *viewer_id);
  if (viewer == nullptr) return Visibility{};
  if (viewer->general_admin) return Visibility{.everyone = true, .ids = {}};

  Visibility visible;
  TextSet& ids = visible.ids;
  ids.insert(viewer->id);

  TextSet administered;
  for (const Team& team : teams) {
    if (team.admin_id == viewer->id) administered.insert(team.id);
  }
  for (const Assignee& person : people) {
    const bool in_administered = administered.contains(person.team_id);
    const bool peer = person.team_id == viewer->team_id && person.lead_id == viewer->lead_id;
    if (in_administered || peer) ids.insert(person.id);
  }
  if (!viewer->lead_id.empty()) ids.insert(viewer->lead_id);
  if (viewer->admin) add_reports(people, viewer->id, ids);
  return visible;
}

void retain_visible_assignees(std::vector<Assignee>& people, const Visibility& visible) {
  retain_if(people, [&](const Assignee& a) { return visible.sees(a.id); });
}

void retain_visible_rows(std::vector<PersonRow>& rows, const Visibility& visible) {
  retain_if(rows, [&](const PersonRow& r) { return visible.sees(r.assignee_id); });
}

void retain_visible_slots(std::vector<Slot>& slots, const Visibility& visible) {
  retain_if(slots, [&](const Slot& s) { return visible.sees(s.assignee_id); });
}

void retain_visible_comments(std::vector<SlotComment>& comments, const TextSet& kept_slot_ids) {
  retain_if(comments, [&](const SlotComment& c) { return kept_slot_ids.contains(c.slot_id); });
}

void retain_visible_teams(std::vector<Team>& teams, const TextSet& kept_team_ids, std::string_view viewer_id) {
  retain_if(teams, [&](const Team& t) { return kept_team_ids.contains(t.id) || t.admin_id == viewer_id; });
}

void retain_visible_holes(std::vector<std::string>& holes, const TextSet& kept_slot_ids) {
  retain_if(holes, [&](const std::string& id) { return kept_slot_ids.contains(id); });
}

void filter_snapshot_for_viewer(TimelineSnapshot& snapshot, std::optional<std::string_view> viewer_id) {
  const Visibility visible = visible_people(snapshot.assignees, snapshot.teams, viewer_id);
  if (visible.everyone) return;

  retain_visible_assignees(snapshot.assignees, visible);
  retain_visible_rows(snapshot.rows, visible);
  retain_visible_slots(snapshot.slots, visible);

  TextSet kept_slot_ids;
  for (const Slot& slot : snapshot.slots) kept_slot_ids.insert(slot.id);
  retain_visible_comments(snapshot.comments, kept_slot_ids);

  // Seeing nobody means seeing no department either; otherwise departments
  // without an admin would match the empty viewer.
  if (visible.sees_nobody()) {
    snapshot.teams.clear();
  } else {
    TextSet kept_team_ids;
    for (const Assignee& person : snapshot.assignees) kept_team_ids.insert(person.team_id);
    retain_visible_teams(snapshot.teams, kept_team_ids, *viewer_id);
  }

  retain_visible_holes(snapshot.holes, kept_slot_ids);
}

}  // namespace tidemarrow
