#include "timeline/visibility/visibility.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tidemarrow {
namespace {

using Ids = std::vector<std::string>;

Assignee person(std::string id, std::string team_id, std::string lead_id, bool leads = false,
                bool general_admin = false) {
  Assignee a;
  a.id = std::move(id);
  a.name = a.id;
  a.team_id = std::move(team_id);
  a.lead_id = std::move(lead_id);
  a.admin = leads;
  a.general_admin = general_admin;
  return a;
}

Team team(std::string id, std::string admin_id) {
  Team t;
  t.id = std::move(id);
  t.name = t.id;
  t.admin_id = std::move(admin_id);
  return t;
}

// A small organisation: a general admin, a department admin who sits in
// another department, a lead with a chain of reports across departments, a
// plain person, and someone without department or lead.
const std::vector<Assignee>& people() {
  static const std::vector<Assignee> list = {
      person("gadmin", "", "", false, true),
      person("design-admin", "ops", ""),
      person("designer-1", "design", "design-lead"),
      person("designer-2", "design", ""),
      person("design-lead", "design", "", true),
      person("lead-a", "eng", "", true),
      person("b", "eng", "lead-a"),
      person("p", "eng", "lead-a"),
      person("c", "qa", "b", true),
      person("d", "qa", "c"),
      person("loner", "", ""),
      person("ops-peer", "ops", ""),
  };
  return list;
}

const std::vector<Team>& teams() {
  static const std::vector<Team> list = {team("design", "design-admin"), team("eng", ""), team("qa", ""),
                                         team("ops", ""), team("empty-dept", "design-admin")};
  return list;
}

Ids sorted(const TextSet& set) {
  Ids ids(set.begin(), set.end());
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(VisiblePeople, PerRole) {
  struct Case {
    const char* name;
    std::optional<std::string> viewer;
    bool everyone;
    Ids visible;
  };
  const Case cases[] = {
      {"never set: the whole timeline", std::nullopt, true, {}},
      {"general admin", "gadmin", true, {}},
      {"department admin: own department peers and every member of the department",
       "design-admin",
       false,
       {"design-admin", "design-lead", "designer-1", "designer-2", "ops-peer"}},
      {"lead: reports down the whole chain, across departments",
       "lead-a",
       false,
       {"b", "c", "d", "lead-a", "p"}},
      {"person who leads nobody: peers and own lead", "b", false, {"b", "lead-a", "p"}},
      {"lead in the middle of a chain: own lead and own reports", "c", false, {"b", "c", "d"}},
      {"plain person", "p", false, {"b", "lead-a", "p"}},
      {"no department and no lead: the others without both", "loner", false, {"gadmin", "loner"}},
      {"empty viewer sees nobody", "", false, {}},
      {"unknown viewer sees nobody", "removed-person", false, {}},
      {"ids match exactly", "Lead-a", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Visibility v = visible_people(people(), teams(), c.viewer);
    EXPECT_EQ(v.everyone, c.everyone);
    EXPECT_EQ(sorted(v.ids), c.visible);
  }
}

// The walk stops at a report who is already visible through the department:
// B is seen as a department member, so B's own report C is not reached.
TEST(VisiblePeople, WalkStopsAtAReportAlreadyVisible) {
  const std::vector<Assignee> list = {person("a", "eng", "", true), person("b", "eng", "a"),
                                      person("c", "other", "b")};
  const Visibility v = visible_people(list, {team("eng", "a")}, "a");
  EXPECT_EQ(sorted(v.ids), (Ids{"a", "b"}));
}

TEST(VisiblePeople, WithoutTheLeadFlagReportsAreNotAdded) {
  const std::vector<Assignee> list = {person("a", "eng", ""), person("r", "other", "a")};
  EXPECT_EQ(sorted(visible_people(list, {}, "a").ids), (Ids{"a"}));
}

TEST(VisiblePeople, LeadCyclesEndTheWalk) {
  const std::vector<Assignee> list = {person("x", "", "y", true), person("y", "", "x", true),
                                      person("z", "", "z", true)};
  EXPECT_EQ(sorted(visible_people(list, {}, "x").ids), (Ids{"x", "y"}));
  EXPECT_EQ(sorted(visible_people(list, {}, "z").ids), (Ids{"z"}));
}

TEST(VisiblePeople, LongChainsAreFollowedToTheEnd) {
  std::vector<Assignee> list = {person("level-0", "", "", true)};
  for (int i = 1; i <= 100; ++i) {
    list.push_back(person("level-" + std::to_string(i), "t" + std::to_string(i), "level-" + std::to_string(i - 1)));
  }
  std::reverse(list.begin(), list.end());  // reports listed before their leads
  const Visibility v = visible_people(list, {}, "level-0");
  EXPECT_EQ(v.ids.size(), 101u);
  EXPECT_TRUE(v.sees("level-100"));
}

Slot slot_of(std::string id, std::string assignee) {
  Slot s;
  s.id = std::move(id);
  s.assignee_id = std::move(assignee);
  return s;
}

SlotComment comment_on(std::string id, std::string slot_id, std::string author) {
  SlotComment c;
  c.id = std::move(id);
  c.slot_id = std::move(slot_id);
  c.author_id = std::move(author);
  return c;
}

TimelineSnapshot snapshot() {
  TimelineSnapshot s;
  s.anchor_start = "2025-03-03T00:00:00.000Z";
  s.updated_at = "2025-03-03T12:00:00.000Z";
  s.assignees = people();
  s.teams = teams();
  for (const Assignee& a : people()) s.rows.push_back(PersonRow{"row-" + a.id, a.id, 0, ""});
  s.slots = {slot_of("s-d", "d"), slot_of("s-lead", "lead-a"), slot_of("s-designer", "designer-1"),
             slot_of("s-b", "b"), slot_of("s-loner", "loner")};
  s.comments = {comment_on("c1", "s-b", "p"), comment_on("c2", "s-designer", "lead-a"),
                comment_on("c3", "s-d", "d"), comment_on("c4", "s-gone", "lead-a")};
  s.holes = {"s-b", "s-designer", "s-unknown"};
  return s;
}

Ids assignee_ids(const TimelineSnapshot& s) {
  Ids ids;
  for (const auto& a : s.assignees) ids.push_back(a.id);
  return ids;
}
Ids row_ids(const TimelineSnapshot& s) {
  Ids ids;
  for (const auto& r : s.rows) ids.push_back(r.id);
  return ids;
}
Ids slot_ids(const TimelineSnapshot& s) {
  Ids ids;
  for (const auto& x : s.slots) ids.push_back(x.id);
  return ids;
}
Ids comment_ids(const TimelineSnapshot& s) {
  Ids ids;
  for (const auto& c : s.comments) ids.push_back(c.id);
  return ids;
}
Ids team_ids(const TimelineSnapshot& s) {
  Ids ids;
  for (const auto& t : s.teams) ids.push_back(t.id);
  return ids;
}

TEST(FilterSnapshot, NeverSetViewerAndGeneralAdminSeeItAllUnchanged) {
  for (const std::optional<std::string>& viewer : {std::optional<std::string>{}, std::optional<std::string>{"gadmin"}}) {
    TimelineSnapshot s = snapshot();
    filter_snapshot_for_viewer(s, viewer);
    EXPECT_EQ(s, snapshot());
  }
}

TEST(FilterSnapshot, LeadKeepsTheirPeopleInOrderWithTheirSlotsCommentsAndHoles) {
  TimelineSnapshot s = snapshot();
  filter_snapshot_for_viewer(s, "lead-a");
  EXPECT_EQ(assignee_ids(s), (Ids{"lead-a", "b", "p", "c", "d"}));
  EXPECT_EQ(row_ids(s), (Ids{"row-lead-a", "row-b", "row-p", "row-c", "row-d"}));
  EXPECT_EQ(slot_ids(s), (Ids{"s-d", "s-lead", "s-b"}));
  // A comment goes with its slot: the visible author of c2 does not keep it.
  EXPECT_EQ(comment_ids(s), (Ids{"c1", "c3"}));
  EXPECT_EQ(team_ids(s), (Ids{"eng", "qa"}));
  EXPECT_EQ(s.holes, (Ids{"s-b"}));
  EXPECT_EQ(s.anchor_start, snapshot().anchor_start);
  EXPECT_EQ(s.updated_at, snapshot().updated_at);
}

TEST(FilterSnapshot, DepartmentAdminKeepsTheirDepartmentsEvenWhenEmpty) {
  TimelineSnapshot s = snapshot();
  filter_snapshot_for_viewer(s, "design-admin");
  EXPECT_EQ(assignee_ids(s), (Ids{"design-admin", "designer-1", "designer-2", "design-lead", "ops-peer"}));
  EXPECT_EQ(slot_ids(s), (Ids{"s-designer"}));
  EXPECT_EQ(comment_ids(s), (Ids{"c2"}));
  EXPECT_EQ(team_ids(s), (Ids{"design", "ops", "empty-dept"}));
  EXPECT_EQ(s.holes, (Ids{"s-designer"}));
}

TEST(FilterSnapshot, PlainPersonSeesPeersAndLead) {
  TimelineSnapshot s = snapshot();
  filter_snapshot_for_viewer(s, "p");
  EXPECT_EQ(assignee_ids(s), (Ids{"lead-a", "b", "p"}));
  EXPECT_EQ(slot_ids(s), (Ids{"s-lead", "s-b"}));
  EXPECT_EQ(comment_ids(s), (Ids{"c1"}));
  EXPECT_EQ(team_ids(s), (Ids{"eng"}));
}

// Nobody signed in, or a removed person: nothing at all, not even the
// departments that have no admin or that the removed person administered.
TEST(FilterSnapshot, EmptyOrUnknownViewerSeesNothing) {
  for (const char* viewer : {"", "removed-person", "design-admin "}) {
    SCOPED_TRACE(viewer);
    TimelineSnapshot s = snapshot();
    s.teams.push_back(team("owned-by-removed", viewer));
    filter_snapshot_for_viewer(s, std::optional<std::string_view>(viewer));
    EXPECT_TRUE(s.assignees.empty());
    EXPECT_TRUE(s.rows.empty());
    EXPECT_TRUE(s.slots.empty());
    EXPECT_TRUE(s.comments.empty());
    EXPECT_TRUE(s.teams.empty());
    EXPECT_TRUE(s.holes.empty());
    EXPECT_EQ(s.anchor_start, snapshot().anchor_start);
    EXPECT_EQ(s.updated_at, snapshot().updated_at);
  }
}

}  // namespace
}  // namespace tidemarrow
