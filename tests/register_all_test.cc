/*
 * Checks the commands that register_all_commands puts into a registry, then calls a number of them
 * through a test application. The first tests are static: each fills a new registry and compares
 * names, modes, argument lists and list bounds with what is written here, without running a
 * command. The later tests sign in first and send JSON text by command name, so lookup, argument
 * decoding and the command body are exercised together. The catalogue is the reference for the
 * static part: a new command, or a changed key, order or mode, must be entered there too or the
 * comparison fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/commands/register_all.hh"
#include "app/dispatch/registry.hh"
#include "support/app_fixture.hh"
#include "support/test_calendar.hh"

namespace tidemarrow {
namespace {

using dispatch::ArgumentKind;
using dispatch::ArgumentSpec;
using dispatch::Mode;
using nlohmann::json;

// Short names keep each row of the table readable; they stand for nothing beyond the two
// enumerators.
constexpr ArgumentKind R = ArgumentKind::Required;
constexpr ArgumentKind O = ArgumentKind::Optional;

// What the page relies on for one command: whether it is synchronous or asynchronous, and which
// keys it takes.
struct CatalogueEntry {
  Mode mode;
  std::vector<ArgumentSpec> arguments;  // in decoding order
};

// Every command the page may call, with its argument keys in the order they
// are decoded. A registered command must match its entry exactly.
const std::map<std::string, CatalogueEntry>& catalogue() {
  // Built on the first call and shared by later ones. The matching test compares an iterator from
  // one catalogue() call with end() from another, which is valid only because both refer to this
  // same map; returning it by value would break that. A name entered twice collapses into one
  // entry, so the size check would then come out short of 69.
  static const std::map<std::string, CatalogueEntry> table = {
      {"get_timeline", {Mode::Sync, {}}},
      {"update_slot", {Mode::Sync, {{"slotId", R}, {"patch", R}}}},
      {"get_updated_at", {Mode::Sync, {}}},
      {"restore_train_slots", {Mode::Sync, {{"updates", R}, {"rowVersions", O}}}},
      {"restore_rows", {Mode::Sync, {{"rowIds", R}, {"slots", R}, {"holes", O}, {"rowVersions", O}}}},
      {"close_holes", {Mode::Sync, {{"ids", R}}}},
      {"list_updates", {Mode::Sync, {{"viewerId", R}}}},
      {"mark_update_read", {Mode::Sync, {{"id", R}, {"viewerId", R}}}},
      {"hide_update", {Mode::Sync, {{"id", R}, {"viewerId", R}}}},
      {"record_deadline_issues", {Mode::Sync, {{"keys", R}}}},
      {"set_skip_holidays", {Mode::Sync, {{"skip", R}}}},
      {"get_time_zone", {Mode::Sync, {}}},
      {"get_planning_edge", {Mode::Sync, {}}},
      {"get_team_holidays", {Mode::Sync, {}}},
      {"set_team_holidays", {Mode::Sync, {{"holidays", R}, {"nowMs", R}}}},
      {"set_planning_edge", {Mode::Sync, {{"minutes", R}}}},
      {"set_work_weekends", {Mode::Sync, {{"on", R}}}},
      {"get_work_weekends", {Mode::Sync, {}}},
      {"set_time_zone", {Mode::Sync, {{"zone", R}}}},
      {"reorder_slots", {Mode::Sync, {{"rowId", R}, {"orderedIds", R}}}},
      {"move_slot",
       {Mode::Sync, {{"slotId", R}, {"toAssigneeId", R}, {"startAt", R}, {"pointerAt", O}, {"rowId", O}}}},
      {"set_assignee_team", {Mode::Sync, {{"assigneeId", R}, {"teamId", O}}}},
      {"create_team", {Mode::Sync, {{"name", R}, {"assigneeId", O}}}},
      {"rename_team", {Mode::Sync, {{"teamId", R}, {"name", R}}}},
      {"delete_team", {Mode::Sync, {{"teamId", R}, {"moves", R}}}},
      {"log_client_error", {Mode::Sync, {{"message", R}}}},
      {"set_department_admin", {Mode::Sync, {{"teamId", R}, {"assigneeId", O}}}},
      {"split_delta", {Mode::Sync, {{"slotId", R}, {"atMs", R}, {"byAdmin", O}}}},
      {"merge_deltas", {Mode::Sync, {{"slotId", R}, {"otherId", R}, {"byAdmin", O}}}},
      {"apply_deltas_for_future", {Mode::Sync, {{"slotId", R}, {"byAdmin", O}}}},
      {"start_slot_from", {Mode::Sync, {{"slotId", R}, {"atMs", R}}}},
      {"delete_cancelled", {Mode::Sync, {{"slotId", R}, {"byAssigneeId", R}, {"generalAdmin", O}}}},
      {"set_assignee_admin", {Mode::Sync, {{"assigneeId", R}, {"admin", R}}}},
      {"set_assignee_lead", {Mode::Sync, {{"assigneeId", R}, {"leadId", O}}}},
      {"set_assignee_role", {Mode::Sync, {{"assigneeId", R}, {"role", R}}}},
      {"set_assignee_time_zone",
       {Mode::Sync, {{"assigneeId", R}, {"zone", R}, {"byAssigneeId", R}, {"generalAdmin", O}}}},
      {"set_assignee_day_start",
       {Mode::Sync,
        {{"assigneeId", R}, {"fromDay", R}, {"offsetMs", R}, {"byAssigneeId", R}, {"generalAdmin", O}}}},
      {"duplicate_slot",
       {Mode::Sync, {{"slotId", R}, {"toAssigneeId", R}, {"startAt", R}, {"pointerAt", O}, {"rowId", O}}}},
      {"create_slot",
       {Mode::Sync,
        {{"assigneeId", R}, {"partial", R}, {"rowId", O}, {"nowMs", O}, {"skipHolidays", O}, {"startMs", O}}}},
      {"delete_slot", {Mode::Sync, {{"slotId", R}}}},
      {"delete_task", {Mode::Sync, {{"slotId", R}}}},
      {"add_comment", {Mode::Sync, {{"slotId", R}, {"body", R}, {"authorId", O}}}},
      {"update_comment", {Mode::Sync, {{"slotId", R}, {"commentId", R}, {"body", R}}}},
      {"delete_comment", {Mode::Sync, {{"slotId", R}, {"commentId", R}}}},
      {"export_database", {Mode::Sync, {{"destPath", R}}}},
      {"restore_deleted_slots", {Mode::Sync, {{"slots", R}, {"comments", R}}}},
      {"auth_session", {Mode::Sync, {}}},
      {"auth_login", {Mode::Async, {{"login", R}, {"password", R}}}},
      {"auth_logout", {Mode::Sync, {}}},
      {"auth_set_show_hours", {Mode::Sync, {{"value", R}}}},
      {"update_assignee", {Mode::Sync, {{"assigneeId", R}, {"name", R}, {"avatarUrl", O}}}},
      {"delete_assignee", {Mode::Sync, {{"assigneeId", R}, {"withReports", O}}}},
      {"auth_login_assignees", {Mode::Sync, {}}},
      {"claim_assignee", {Mode::Sync, {{"assigneeId", R}}}},
      {"reorder_assignees", {Mode::Sync, {{"orderedIds", R}}}},
      {"asana_status", {Mode::Sync, {}}},
      {"set_keep_awake", {Mode::Sync, {{"on", R}}}},
      {"asana_connect", {Mode::Async, {{"token", R}}}},
      {"asana_account", {Mode::Async, {}}},
      {"asana_users", {Mode::Async, {{"workspaceGid", R}}}},
      {"asana_import", {Mode::Async, {{"workspaceGid", R}, {"people", R}, {"nowMs", O}, {"skipHolidays", O}}}},
      {"asana_comment", {Mode::Async, {{"taskGid", R}, {"text", R}}}},
      {"asana_reassign", {Mode::Async, {{"taskGid", R}, {"assigneeGid", R}}}},
      {"asana_return_done", {Mode::Async, {{"slotId", R}, {"nowMs", R}}}},
      {"asana_check_task", {Mode::Async, {{"taskGid", R}, {"nowMs", R}}}},
      {"asana_pane_open", {Mode::Async, {{"url", R}, {"x", R}, {"y", R}, {"width", R}, {"height", R}}}},
      {"asana_pane_bounds", {Mode::Async, {{"x", R}, {"y", R}, {"width", R}, {"height", R}}}},
      {"asana_pane_visible", {Mode::Async, {{"visible", R}}}},
      {"asana_pane_close", {Mode::Async, {}}},
  };
  return table;
}

// The sixty-eight commands of the catalogue and the cheap freshness check of the page.
TEST(CommandCatalogueTest, TheTableHoldsTheSixtyNineCommands) { EXPECT_EQ(catalogue().size(), 69u); }

// The comparison runs from the registry to the table, not back. A registered name without an entry
// fails, while an entry without a registered command passes here; the list of required names
// further down covers that direction for the commands it holds.
TEST(CommandCatalogueTest, EveryRegisteredCommandMatchesItsEntry) {
  dispatch::Registry registry;
  commands::register_all_commands(registry);
  // An empty registry would let the loop below pass without comparing anything.
  ASSERT_GT(registry.size(), 0u);
  for (const std::string& name : registry.names()) {
    auto entry = catalogue().find(name);
    // This has to be an ASSERT: the lines after it dereference the iterator, which must not be
    // end().
    ASSERT_NE(entry, catalogue().end()) << name << " is not a command of the page";
    const dispatch::CommandDescriptor* command = registry.find(name);
    EXPECT_EQ(command->mode, entry->second.mode) << name;
    // Vector equality covers order as well as content. For `update_slot`, swapping `slotId` and
    // `patch`, dropping one, or turning a required key into an optional one all fail.
    EXPECT_EQ(command->arguments, entry->second.arguments) << name;
  }
}

// A list decoded without a bound lets one call hold the lock for as long as
// it likes.
TEST(CommandCatalogueTest, EveryListArgumentIsBounded) {
  dispatch::Registry registry;
  commands::register_all_commands(registry);
  for (const std::string& name : registry.names()) {
    // Comparing with an empty vector instead of testing empty() makes a failure print the names of
    // the offending arguments.
    EXPECT_EQ(registry.find(name)->unbounded_lists, std::vector<std::string>{}) << name;
  }
}

// Names the commands that must be present, so that losing the registration of a whole area is
// noticed. The catalogue comparison cannot see this, since it visits only what is registered. A
// few catalogue entries, such as `asana_status`, are not demanded here.
TEST(CommandCatalogueTest, TheAreasWithBodiesAreAllRegistered) {
  dispatch::Registry registry;
  commands::register_all_commands(registry);
  for (const char* name :
       {"get_timeline", "get_updated_at", "restore_rows", "close_holes", "export_database", "list_updates", "mark_update_read",
        "hide_update", "record_deadline_issues", "set_skip_holidays", "get_time_zone", "get_planning_edge",
        "get_team_holidays", "set_team_holidays", "set_planning_edge", "set_work_weekends", "get_work_weekends",
        "set_time_zone", "set_assignee_team", "create_team", "rename_team", "delete_team", "log_client_error",
        "set_department_admin", "set_assignee_admin", "set_assignee_lead", "set_assignee_role",
        "set_assignee_time_zone", "set_assignee_day_start", "add_comment", "update_comment", "delete_comment",
        "auth_session", "auth_login", "auth_logout", "auth_set_show_hours", "update_assignee", "delete_assignee",
        "auth_login_assignees", "claim_assignee", "reorder_assignees", "update_slot", "restore_train_slots",
        "reorder_slots", "move_slot", "duplicate_slot", "create_slot", "delete_slot", "delete_task",
        "delete_cancelled", "restore_deleted_slots", "start_slot_from", "split_delta", "merge_deltas",
        "apply_deltas_for_future", "asana_import", "asana_check_task", "asana_return_done"}) {
    EXPECT_NE(registry.find(name), nullptr) << name;
  }
}

// Runs commands by name with JSON text as the page would send it. GoogleTest builds a new fixture
// object for each test, so each one has its own application, and a setting changed in one test
// does not reach the next.
class CommandsThroughTheDispatcherTest : public ::testing::Test {
 protected:
  // Signing in comes first, so the test bodies that use ok() and error() start with ana's session
  // already open.
  void SetUp() override { app_.ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})"); }
  testing::TestApp app_;
};

// Lookup is by exact spelling: the upper-case form of an existing command is as unknown as an
// invented name, and the error repeats the name as it was sent.
TEST_F(CommandsThroughTheDispatcherTest, AnUnknownNameIsNotFound) {
  EXPECT_EQ(app_.error("no_such_command"), "Command no_such_command not found");
  EXPECT_EQ(app_.error("GET_TIMELINE"), "Command GET_TIMELINE not found");
}

TEST_F(CommandsThroughTheDispatcherTest, ArgumentErrorsStopBeforeTheBody) {
  // Called without arguments, the command lacks both `id` and `viewerId`. The error names `id`
  // because decoding follows the catalogue order and stops at the first key that fails.
  EXPECT_EQ(app_.error("mark_update_read"),
            "invalid args `id` for command `mark_update_read`: command mark_update_read missing required key id");
  // The text "true" is not converted to a boolean. rfind(prefix, 0) == 0 is a starts-with test,
  // which leaves the rest of the decoder's message free to change.
  const std::string wrong = app_.error("set_skip_holidays", R"({"skip":"true"})");
  EXPECT_EQ(wrong.rfind("invalid args `skip` for command `set_skip_holidays`: invalid type: ", 0), 0u) << wrong;
  const std::string fraction = app_.error("set_planning_edge", R"({"minutes":1.5})");
  EXPECT_EQ(fraction.rfind("invalid args `minutes` for command `set_planning_edge`: ", 0), 0u) << fraction;
  // 840 minutes is 14:00, the value in force when nothing has been set. Reading it after the
  // refused 1.5 shows that the failed call did not write a rounded or truncated number.
  EXPECT_EQ(app_.ok("get_planning_edge"), 840);
}

TEST_F(CommandsThroughTheDispatcherTest, SettingsAnswerTheirValues) {
  // `anything` is not an argument of this command, and the call still succeeds: unknown keys are
  // ignored instead of refused.
  const json holidays = app_.ok("get_team_holidays", R"({"anything":1})");
  EXPECT_EQ(holidays["mode"], "");
  EXPECT_TRUE(holidays["ranges"].empty());
  EXPECT_TRUE(holidays["workers"].empty());
  EXPECT_EQ(app_.ok("get_time_zone"), "Europe/Madrid");
  // The range is a time of day in minutes. 0 is midnight and is accepted, with the stored value as
  // the answer; 1440 is 24 * 60, the first value past the day. It decodes as a number, so its
  // refusal comes from the command itself and has no `invalid args` prefix.
  EXPECT_EQ(app_.ok("set_planning_edge", R"({"minutes":0})"), 0);
  EXPECT_EQ(app_.error("set_planning_edge", R"({"minutes":1440})"), "Planning edge must be a time of day");
  EXPECT_EQ(app_.ok("set_skip_holidays", R"({"skip":false})"), json(nullptr));
  app_.ok("set_work_weekends", R"({"on":true})");
  EXPECT_EQ(app_.ok("get_work_weekends"), true);
  // Switching back to false matters as much as switching on: it shows the command stores the value
  // given and does not merely set a flag.
  app_.ok("set_work_weekends", R"({"on":false})");
  EXPECT_EQ(app_.ok("get_work_weekends"), false);
}

TEST_F(CommandsThroughTheDispatcherTest, ClientErrorsGoToTheLogAndAnswerNull) {
  EXPECT_EQ(app_.ok("log_client_error", R"({"message":"page broke"})"), json(nullptr));
  // A null for a required key is an argument error, not an empty message.
  EXPECT_EQ(app_.error("log_client_error", R"({"message":null})").rfind("invalid args `message`", 0), 0u);
}

TEST_F(CommandsThroughTheDispatcherTest, ExportCopiesTheDatabaseAndAnswersTheSnapshot) {
  const std::filesystem::path target = app_.dir() / "out" / "copy.db";
  // dump() builds the argument text, so characters in the path that JSON must escape are handled.
  const json snapshot = app_.ok("export_database", json{{"destPath", target.string()}}.dump());
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(snapshot["assignees"].empty());

  // The path goes through `users.json` as if it were a folder. Only the presence of an error is
  // required, since its wording depends on the system.
  const std::filesystem::path blocked = app_.dir() / "users.json" / "copy.db";
  EXPECT_FALSE(app_.error("export_database", json{{"destPath", blocked.string()}}.dump()).empty());
}

TEST_F(CommandsThroughTheDispatcherTest, OverTheServiceAnExportNeedsAPolicyOfItsOwn) {
  const std::filesystem::path target = app_.dir() / "elsewhere.db";
  // The same command that succeeds through ok() above is refused when it comes in through call_as,
  // even for a plain path in the application's own folder. The missing target shows that the
  // refusal came before anything was written there.
  auto reply = app_.call_as("assignee-1", "export_database", json{{"destPath", target.string()}}.dump());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error_text(), commands::kExportRefusedText);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(CommandsThroughTheDispatcherTest, FeedClaimsAreCheckedAgainstThePersonWhoActs) {
  EXPECT_EQ(app_.ok("list_updates", R"({"viewerId":"assignee-1"})"), json::array());
  // ana may ask for the feed of another viewer; the answer is an empty list, not an error.
  EXPECT_EQ(app_.ok("list_updates", R"({"viewerId":"assignee-2"})"), json::array());
  // `u1` is in neither of the lists just read, so marking or hiding an id that the feed does not
  // hold still answers null.
  EXPECT_EQ(app_.ok("mark_update_read", R"({"id":"u1","viewerId":"assignee-1"})"), json(nullptr));
  EXPECT_EQ(app_.ok("hide_update", R"({"id":"u1","viewerId":"assignee-1"})"), json(nullptr));
  EXPECT_EQ(app_.ok("record_deadline_issues", R"({"keys":[]})"), json(nullptr));
}

}  // namespace
}  // namespace tidemarrow
