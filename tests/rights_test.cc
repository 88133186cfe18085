/*
 * Checks who may do what, on two levels. The role rules are pure functions over a RoleScope and
 * are run against a table of cases shared with the page. The command rights are run through
 * check_command_rights on a database with two departments, where the acting person's id and the
 * call's arguments decide between "ok" and a refusal text. The last tests look at the registry
 * itself: which commands carry a check, which arguments a right reads, and how many statements a
 * check over a list runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <fstream>
#include <set>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "app/dispatch/command.hh"
#include "app/rights/asana_rights.hh"
#include "app/rights/command_rights.hh"
#include "app/rights/role_rules.hh"
#include "support/app_fixture.hh"
#include "support/scan_recorder.hh"
#include "support/two_departments.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;
using rights::ActingPerson;
using rights::RoleScope;

// --- the table of cases the page's rules pass too ------------------------------------

json shared_cases() {
  std::ifstream in(TIDEMARROW_TEST_DATA "/../../web/src/permissions/cases.json");
  // A function that returns a value cannot use ASSERT, so a missing file is reported here and the
  // parse of the unreadable stream then throws, which ends the test.
  EXPECT_TRUE(in.good()) << "cases.json not found";
  return json::parse(in);
}

RoleScope scope_of(const json& table) {
  RoleScope scope;
  for (const json& p : table["people"]) {
    // The braces fill the entry by position, so the keys must stay in the order of its fields.
    // Each person in the table needs all five keys, because operator[] on a const json must not be
    // asked for a missing one.
    scope.people.push_back({p["id"], p["teamId"], p["admin"], p["leadId"], p["generalAdmin"]});
  }
  for (const json& d : table["departments"]) scope.departments.push_back({d["id"], d["adminId"]});
  return scope;
}

// Runs the one rule a case names and returns its verdict. The viewer and rule keys are required;
// the others are read with a default, so a case lists just what its rule looks at.
bool evaluate(const RoleScope& scope, const json& c) {
  // A null viewer leaves the acting person unset, which stands for nobody. The text is declared
  // outside the block so that it still exists when a rule further down reads viewer.
  std::string viewer_text;
  ActingPerson viewer;
  if (!c["viewer"].is_null()) {
    viewer_text = c["viewer"];
    viewer = viewer_text;
  }
  const std::string person = c.value("person", "");
  const std::string department = c.value("department", "");
  const std::string rule = c["rule"];
  if (rule == "generalAdmin") return rights::is_general_admin(scope, viewer);
  if (rule == "adminOverSlot") return rights::is_admin_over_slot(scope, viewer, person);
  if (rule == "departmentAdmin") return rights::is_department_admin(scope, viewer, department);
  if (rule == "managesPerson") return rights::manages_person(scope, viewer, person);
  if (rule == "mayDeleteSlot") return rights::may_delete_slot(scope, viewer, c.value("status", "pending"), person);
  if (rule == "changeComment") return rights::may_change_comment(scope, viewer, c.value("author", ""), person);
  if (rule == "personMenu") return rights::offers_person_menu(scope, viewer, person);
  if (rule == "claimProfile") {
    std::unordered_set<std::string> holders;
    // A case without loginHolders is judged as if no profile had a login yet.
    for (const json& id : c.value("loginHolders", json::array())) holders.insert(id.get<std::string>());
    return rights::offers_claim(scope, viewer, person, holders);
  }
  if (rule == "adminSwitch") return rights::offers_admin_switch(scope, viewer, person);
  if (rule == "departmentEdit") return rights::offers_department_edit(scope, viewer, department);
  if (rule == "departmentAdminActions") return rights::offers_department_admin(scope, viewer);
  if (rule == "teamSettings") return rights::offers_team_settings(scope, viewer);
  if (rule == "asanaConnection") return rights::offers_asana_connection(scope, viewer);
  // Returning false alone would let a case that expects false pass under a misspelt or new rule
  // name, so the failure is recorded as well.
  ADD_FAILURE() << "unknown rule " << rule;
  return false;
}

TEST(RoleRulesTest, EverySharedCaseHolds) {
  const json table = shared_cases();
  const RoleScope scope = scope_of(table);
  // An empty list would let the loop below pass without checking a single case.
  ASSERT_FALSE(table["cases"].empty());
  for (const json& c : table["cases"]) {
    EXPECT_EQ(evaluate(scope, c), c["expect"].get<bool>()) << c["note"].get<std::string>();
  }
}

// --- the command table on a real database ------------------------------------------

// assignee-1 leads a team in department d1, assignee-2 reports to them,
// assignee-3 is alone in d2; "boss" is a general admin.
class CommandRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::DbState::Lock held = app_.core().db().lock();
    // s3 is a 15-minute slot of assignee-3, who is out of assignee-1's sight; the refusals about
    // slots below rest on that. boss is given no department and no reports, so what boss may do
    // comes from the general_admin flag.
    ASSERT_TRUE(held.conn()
                    .execute_batch(std::string(tidemarrow::testing::kTwoDepartmentsSql) +
                                   "INSERT INTO assignees (id, name, avatar_color, sort_order, general_admin)"
                                   " VALUES ('boss','Boss','',9,1);"
                                   "INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms,"
                                   " start_at, end_at) VALUES ('s3','assignee-3',0,'pending','T',900000,"
                                   " '2030-03-04T09:00:00.000Z','2030-03-04T09:15:00.000Z');")
                    .ok());
  }

  // Asks for the right alone and never runs the command, so nothing in the database changes
  // between checks and arguments such as a start of "x" do no harm. An empty acting id stands for
  // nobody signed in.
  std::string check(std::string_view name, const json& args, std::string_view acting) {
    Status status = rights::check_command_rights(app_.core().registry(), app_.core().states(), name,
                                                 dispatch::Arguments::from_json(args), acting);
    return status.ok() ? "ok" : status.error_text();
  }

  testing::TestApp app_;
};

TEST_F(CommandRightsTest, SlotsChangeOnlyForPeopleInSight) {
  const json other_slot = {{"slotId", "s3"}, {"patch", {{"title", "x"}}}};
  EXPECT_EQ(check("update_slot", other_slot, "assignee-1"), rights::kCantChangeSlots);
  EXPECT_EQ(check("update_slot", other_slot, "assignee-3"), "ok");
  EXPECT_EQ(check("update_slot", other_slot, "boss"), "ok");
  EXPECT_EQ(check("update_slot", other_slot, ""), rights::kCantChangeSlots);
  // assignee-2 has no say over assignee-3, while the next check passes because assignee-2 reports
  // to assignee-1.
  EXPECT_EQ(check("create_slot", {{"assigneeId", "assignee-3"}, {"partial", json::object()}}, "assignee-2"),
            rights::kCantChangeSlots);
  EXPECT_EQ(check("create_slot", {{"assigneeId", "assignee-2"}, {"partial", json::object()}}, "assignee-1"), "ok");
  // Moving someone else's slot onto one's own row, or one's own onto theirs.
  EXPECT_EQ(check("move_slot", {{"slotId", "s3"}, {"toAssigneeId", "assignee-1"}, {"startAt", "x"}}, "assignee-1"),
            rights::kCantChangeSlots);
  // A restored slot may not take over a stored slot of someone out of sight.
  EXPECT_EQ(check("restore_deleted_slots",
                  {{"slots", json::array({{{"id", "s3"},
                                           {"assigneeId", "assignee-1"},
                                           {"rowId", "row-assignee-1"},
                                           {"sortOrder", 0},
                                           {"description", ""},
                                           {"status", "pending"},
                                           {"title", "T"},
                                           {"durationMs", 900000},
                                           {"startAt", "2030-03-04T09:00:00.000Z"},
                                           {"endAt", "2030-03-04T09:15:00.000Z"}}})},
                   {"comments", json::array()}},
                  "assignee-1"),
            rights::kCantChangeSlots);
  // A slot that is not stored is left to the command's own answer.
  EXPECT_EQ(check("delete_slot", {{"slotId", "gone"}}, "assignee-1"), "ok");
}

TEST_F(CommandRightsTest, AClaimedRightGrantsNothing) {
  // The claim itself is weighed by the role decisions, which count it only
  // when the stored roles bear it out; it never widens what the person may
  // touch.
  EXPECT_EQ(check("update_slot", {{"slotId", "s3"}, {"patch", {{"byAdmin", true}}}}, "assignee-3"), "ok");
  // The call claims generalAdmin, but the answer follows the stored roles of the acting person,
  // and assignee-3 does not manage assignee-1.
  EXPECT_EQ(check("set_assignee_time_zone",
                  {{"assigneeId", "assignee-1"}, {"zone", ""}, {"byAssigneeId", "assignee-3"}, {"generalAdmin", true}},
                  "assignee-3"),
            rights::kCantChangePerson);
  // Giving a done Asana task back is for an admin over the slot (the
  // command's body is not registered yet; its right is checked as declared).
  dispatch::Registry asana;
  asana.add(dispatch::command("asana_return_done", dispatch::Mode::Async, rights::admin_over_slot("slotId"),
                              dispatch::required<std::string>("slotId"), dispatch::required<std::int64_t>("nowMs"))
                .body([](const dispatch::Context&, std::string, std::int64_t) -> Status { return {}; }));
  const auto return_done = [&](std::string_view acting) {
    Status status = rights::check_command_rights(asana, app_.core().states(), "asana_return_done",
                                                 dispatch::Arguments::from_json({{"slotId", "s3"}, {"nowMs", 0}}),
                                                 acting);
    return status.ok() ? "ok" : status.error_text();
  };
  // Holding a slot is enough for update_slot but not here: assignee-3 owns s3 and is refused, as
  // this right asks for an admin over the slot.
  EXPECT_EQ(return_done("assignee-3"), rights::kNotAdminForSlots);
  EXPECT_EQ(return_done("boss"), "ok");
}

TEST_F(CommandRightsTest, PeopleChangeOnlyByThoseWhoManageThem) {
  EXPECT_EQ(check("set_assignee_lead", {{"assigneeId", "assignee-2"}, {"leadId", nullptr}}, "assignee-1"), "ok");
  // A report cannot turn the order round by making themselves the lead of their own lead.
  EXPECT_EQ(check("set_assignee_lead", {{"assigneeId", "assignee-1"}, {"leadId", "assignee-2"}}, "assignee-2"),
            rights::kCantChangePerson);
  // What people may do to their own entry depends on the command: assignee-1 may not delete it,
  // while assignee-3 may change their own name just below.
  EXPECT_EQ(check("delete_assignee", {{"assigneeId", "assignee-1"}}, "assignee-1"), rights::kCantChangePerson);
  EXPECT_EQ(check("update_assignee", {{"assigneeId", "assignee-3"}, {"name", "Me"}}, "assignee-3"), "ok");
  EXPECT_EQ(check("update_assignee", {{"assigneeId", "assignee-3"}, {"name", "Not you"}}, "assignee-1"),
            rights::kCantChangePerson);
  // The list mixes assignee-2, who reports to assignee-1, with assignee-3 from the other
  // department. The call is refused as a whole, and the same list passes for boss.
  EXPECT_EQ(check("reorder_assignees", {{"orderedIds", {"assignee-2", "assignee-3"}}}, "assignee-1"),
            rights::kCantChangePerson);
  EXPECT_EQ(check("reorder_assignees", {{"orderedIds", {"assignee-2", "assignee-3"}}}, "boss"), "ok");
}

TEST_F(CommandRightsTest, DepartmentsAndTeamSettingsFollowTheRoles) {
  EXPECT_EQ(check("create_team", {{"name", "New"}}, "assignee-1"), rights::kOnlyGeneralAdminDepartments);
  EXPECT_EQ(check("create_team", {{"name", "New"}}, "boss"), "ok");
  // Leading a team inside d1 does not make assignee-1 the admin of d1, so renaming the department
  // is refused.
  EXPECT_EQ(check("rename_team", {{"teamId", "d1"}, {"name", "N"}}, "assignee-1"), rights::kCantChangeDepartment);
  // These settings are open to a lead such as assignee-1, but not to assignee-2 or assignee-3, who
  // lead nobody.
  EXPECT_EQ(check("set_planning_edge", {{"minutes", 600}}, "assignee-2"), rights::kTeamSettingsRefusal);
  EXPECT_EQ(check("set_planning_edge", {{"minutes", 600}}, "assignee-1"), "ok");
  EXPECT_EQ(check("set_work_weekends", {{"on", true}}, "assignee-3"), rights::kTeamSettingsRefusal);
  // The team's zone moves everyone's times, and an export copies everyone's
  // data: a general admin's, not a lead's.
  for (const char* acting : {"assignee-1", "assignee-3", ""}) {
    EXPECT_EQ(check("set_time_zone", {{"zone", "Europe/Paris"}}, acting), rights::kOnlyGeneralAdminTimeZone) << acting;
    EXPECT_EQ(check("export_database", {{"destPath", "copy.db"}}, acting), rights::kOnlyGeneralAdminExport) << acting;
  }
  EXPECT_EQ(check("set_time_zone", {{"zone", "Europe/Paris"}}, "boss"), "ok");
  EXPECT_EQ(check("export_database", {{"destPath", "copy.db"}}, "boss"), "ok");
  // Reads and commands outside the table need nothing more.
  EXPECT_EQ(check("get_timeline", json::object(), ""), "ok");
  EXPECT_EQ(check("get_time_zone", json::object(), "assignee-3"), "ok");
}

// Every write command names the right it is checked against; the others
// ask only that someone is signed in (or nothing, before signing in).
TEST_F(CommandRightsTest, EveryWriteCommandDeclaresACheckedRight) {
  // Kept by hand and compared as a whole set, so it fails both when a command gains a check
  // without being added here and when a listed command loses its check or is no longer registered.
  const std::set<std::string> checked = {
      "update_slot", "restore_train_slots", "restore_rows", "close_holes", "reorder_slots", "move_slot",
      "duplicate_slot", "create_slot", "delete_slot", "delete_task", "delete_cancelled", "restore_deleted_slots",
      "start_slot_from", "split_delta", "merge_deltas", "apply_deltas_for_future", "add_comment", "update_comment",
      "delete_comment", "set_assignee_team", "set_assignee_lead", "set_assignee_admin", "delete_assignee",
      "claim_assignee", "update_assignee", "set_assignee_role", "set_assignee_time_zone", "set_assignee_day_start",
      "reorder_assignees", "create_team", "delete_team", "set_department_admin", "rename_team", "set_planning_edge",
      "set_team_holidays", "set_work_weekends", "set_skip_holidays", "set_time_zone", "export_database",
      "asana_return_done", "asana_connect", "asana_account", "asana_users", "asana_import", "asana_comment",
      "asana_reassign"};
  const dispatch::Registry& registry = app_.core().registry();
  std::set<std::string> found;
  for (const std::string& name : registry.names()) {
    const dispatch::Right& right = registry.find(name)->right;
    // A command registered with no right at all fails here by name. A declared right either
    // carries a check, and then belongs in the list above, or must be one of the two that need no
    // look at the arguments.
    EXPECT_TRUE(right.declared()) << name;
    if (right.check) found.insert(name);
    else EXPECT_TRUE(right == dispatch::Right::SignedIn || right == dispatch::Right::Anyone) << name;
  }
  EXPECT_EQ(found, checked);
}

// A list's right is checked with a few statements over the whole list, not
// one per item: ten items and a thousand run the same statements.
TEST_F(CommandRightsTest, AListIsCheckedWithTheSameStatementsWhateverItsLength) {
  // The lock ends with the block because the checks below read the database themselves; just the
  // raw handle is carried out, for the recorder to attach to.
  sqlite3* handle = nullptr;
  {
    db::DbState::Lock held = app_.core().db().lock();
    handle = held.conn().handle();
  }
  const auto statements = [&](std::string_view name, const json& args) {
    // A new recorder for each measurement, so that its runs cover this one check and nothing from
    // the call before.
    const testing::ScanRecorder recorder(handle);
    // The check has to pass for the count to mean anything: a refusal could stop early and run
    // fewer statements.
    EXPECT_EQ(check(name, args, "assignee-1"), "ok") << name;
    return recorder.runs().size();
  };
  // These slots are not stored and belong to assignee-1, who acts, so nothing in the list is
  // refused. They all share one time, which does not matter as nothing is laid out.
  const auto slot = [](std::size_t i) {
    return json{{"id", "new-" + std::to_string(i)}, {"assigneeId", "assignee-1"}, {"rowId", "row-assignee-1"},
                {"sortOrder", 0}, {"description", ""}, {"status", "pending"}, {"title", "T"},
                {"durationMs", 900000}, {"startAt", "2030-03-04T09:00:00.000Z"},
                {"endAt", "2030-03-04T09:15:00.000Z"}};
  };
  // Builds the three kinds of list with n items and returns the shape the named command takes; a
  // name that matches none of the tests falls through to the shape of restore_deleted_slots.
  const auto args_of = [&](std::string_view name, std::size_t n) {
    json ids = json::array();
    json slots = json::array();
    json updates = json::array();
    for (std::size_t i = 0; i < n; ++i) {
      ids.push_back("new-" + std::to_string(i));
      slots.push_back(slot(i));
      updates.push_back({{"id", "new-" + std::to_string(i)}, {"startAt", "2030-03-04T09:00:00.000Z"},
                         {"endAt", "2030-03-04T09:15:00.000Z"}, {"durationMs", 900000}, {"sortOrder", 0}});
    }
    if (name == "close_holes") return json{{"ids", ids}};
    if (name == "restore_train_slots") return json{{"updates", updates}};
    if (name == "restore_rows") return json{{"rowIds", json::array({"row-assignee-1"})}, {"slots", slots}};
    return json{{"slots", slots}, {"comments", json::array()}};
  };
  for (const char* name : {"close_holes", "restore_train_slots", "restore_rows", "restore_deleted_slots"}) {
    EXPECT_EQ(statements(name, args_of(name, 1000)), statements(name, args_of(name, 10))) << name;
  }
}

// A right names each key once, with the kind it reads it as, and its rule
// is handed the values: every key a right reads is one its command decodes
// as that kind, a misspelt key keeps the command from registering, and a
// call that lacks a key the right needs is refused, never let through.
TEST_F(CommandRightsTest, ARightReadsOnlyItsCommandsKeysAndACallWithoutOneIsRefused) {
  const dispatch::Registry& registry = app_.core().registry();
  for (const std::string& name : registry.names()) {
    const dispatch::CommandDescriptor* command = registry.find(name);
    for (const dispatch::ArgumentRead& read : command->right.arguments) {
      // The search compares the whole read, not just its key, so a right that reads an existing
      // key as another kind than the command does fails too.
      EXPECT_NE(std::find(command->decoded.begin(), command->decoded.end(), read), command->decoded.end())
          << name << " reads `" << read.key << "`";
    }
  }

  const auto noop = [](const dispatch::Context&, std::optional<std::string>, std::optional<std::string>) -> Status {
    return {};
  };
  dispatch::Registry misspelt;
  // slotID differs from slotId in one capital. The mistake surfaces when the command is
  // registered, before any call could run with a right that never finds its key.
  EXPECT_THROW(misspelt.add(dispatch::command("delete_slot", dispatch::Mode::Sync, rights::slots_of_slot("slotID"),
                                              dispatch::optional<std::string>("slotId"),
                                              dispatch::optional<std::string>("toAssigneeId"))
                                .body(noop)),
               std::invalid_argument);

  // The keys given (or not) to a right over optional arguments, as a stale
  // or hostile page could leave them out.
  dispatch::Registry loose;
  // Both arguments are optional here, so a call without them decodes without complaint and the
  // refusal can come from nothing but the right's own need for the key.
  loose.add(dispatch::command("delete_slot", dispatch::Mode::Sync, rights::slots_of_slot("slotId"),
                              dispatch::optional<std::string>("slotId"), dispatch::optional<std::string>("toAssigneeId"))
                .body(noop));
  loose.add(dispatch::command("move_slot", dispatch::Mode::Sync, rights::slot_drop(),
                              dispatch::optional<std::string>("slotId"), dispatch::optional<std::string>("toAssigneeId"))
                .body(noop));
  const auto check_loose = [&](std::string_view name, const json& args) {
    // assignee-3 holds s3, so the calls with all keys pass and the refusals below are about the
    // missing key, not about the person.
    Status status = rights::check_command_rights(loose, app_.core().states(), name,
                                                 dispatch::Arguments::from_json(args), "assignee-3");
    return status.ok() ? "ok" : status.error_text();
  };
  EXPECT_EQ(check_loose("delete_slot", {{"slotId", "s3"}}), "ok");
  EXPECT_EQ(check_loose("delete_slot", json::object()),
            "invalid args `slotId` for command `delete_slot`: command delete_slot missing required key slotId");
  // An explicit null counts as a missing key and gets the same refusal as an empty call.
  EXPECT_EQ(check_loose("delete_slot", {{"slotId", nullptr}}),
            "invalid args `slotId` for command `delete_slot`: command delete_slot missing required key slotId");
  EXPECT_EQ(check_loose("move_slot", {{"slotId", "s3"}, {"toAssigneeId", "assignee-3"}}), "ok");
  // A drop reads the slot and the person it goes to. The slot is given and allowed, so the message
  // names toAssigneeId.
  EXPECT_EQ(check_loose("move_slot", {{"slotId", "s3"}}),
            "invalid args `toAssigneeId` for command `move_slot`: command move_slot missing required key toAssigneeId");
}

TEST_F(CommandRightsTest, ArgumentsThatDoNotDecodeAreLeftToTheCommand) {
  // Here "ok" does not mean the call is allowed to succeed: 7 is no string, so the right has no
  // slot to judge and the command, which decodes the same arguments, has to refuse them. A key
  // that is absent is treated differently, as the test above shows.
  EXPECT_EQ(check("update_slot", {{"slotId", 7}}, "assignee-1"), "ok");
  EXPECT_EQ(check("create_slot", {{"assigneeId", json::array()}}, "assignee-1"), "ok");
}

}  // namespace
}  // namespace tidemarrow
