// A timeline answer as what changed since the version a caller holds: only
// a caller that names one is answered so, only from a version this service
// gave that viewer and still keeps, and a write's changes carry its row
// alone. (The page's rebuilding of whole snapshots from them is replayed
// against a real service in web/src/transport/snapshotChanges.replay.test.ts.)

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "readmodel/answer_changes.hh"
#include "support/app_fixture.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;
using testing::TestApp;

constexpr const char* kAna = "assignee-1";    // a general admin: sees everyone
constexpr const char* kBruno = "assignee-3";  // sees only himself

class AnswerChangesTest : public ::testing::Test {
 protected:
  // One call as `viewer`, naming `held` when it is set.
  dispatch::JsonText call(const char* viewer, const std::string& name, const json& args,
                          std::optional<std::string> held) {
    dispatch::Context ctx = app_.core().local_context();
    ctx.session = dispatch::Session::service_token(viewer);
    ctx.session.rights = dispatch::RightsCheck::Unchecked;
    ctx.snapshot_held = std::move(held);
    dispatch::Reply reply = app_.core().dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args.dump()),
                                                                   std::move(ctx));
    EXPECT_TRUE(reply.ok()) << name << ": " << (reply.ok() ? "" : reply.error_text());
    return reply.ok() ? std::move(reply).value() : dispatch::JsonText{};
  }
  std::string create(const char* viewer, const char* person) {
    call(viewer, "create_slot", {{"assigneeId", person}, {"partial", {{"title", "Made"}, {"durationMs", 3'600'000}}}},
         std::nullopt);
    const json whole = json::parse(call(viewer, "get_timeline", json::object(), std::nullopt).view());
    for (const json& s : whole["slots"]) {
      if (s["title"] == "Made" && s["assigneeId"] == person) return s["id"];
    }
    ADD_FAILURE() << "no slot made";
    return "";
  }

  TestApp app_;
};

TEST_F(AnswerChangesTest, OnlyACallerThatNamesAVersionIsAnsweredWithOne) {
  const dispatch::JsonText plain = call(kAna, "get_timeline", json::object(), std::nullopt);
  EXPECT_TRUE(plain.snapshot_version.empty());
  EXPECT_TRUE(plain.changes_since.empty());
  const dispatch::JsonText named = call(kAna, "get_timeline", json::object(), "-");
  EXPECT_FALSE(named.snapshot_version.empty());
  EXPECT_TRUE(named.changes_since.empty());
  EXPECT_EQ(named.view(), plain.view());
}

TEST_F(AnswerChangesTest, AWriteIsAnsweredWithItsRowAlone) {
  const std::string id = create(kAna, "assignee-2");
  const dispatch::JsonText read = call(kAna, "get_timeline", json::object(), "-");
  const dispatch::JsonText wrote =
      call(kAna, "update_slot", {{"slotId", id}, {"patch", {{"title", "Renamed"}}}}, read.snapshot_version);
  ASSERT_EQ(wrote.changes_since, read.snapshot_version);
  EXPECT_NE(wrote.snapshot_version, read.snapshot_version);
  const json changes = json::parse(wrote.view());
  EXPECT_EQ(changes["since"], read.snapshot_version);
  EXPECT_FALSE(changes.contains("assignees"));
  EXPECT_FALSE(changes.contains("teams"));
  ASSERT_EQ(changes["slotRows"]["set"].size(), 1u);
  EXPECT_FALSE(changes["slotRows"].contains("rows"));
  // The renamed slot alone; the row's other slots are named by their
  // places in the held row.
  const json& row = changes["slotRows"]["set"][0];
  EXPECT_EQ(row[1], changes["slots"].size());
  int objects = 0;
  for (const json& item : changes["slots"]) {
    if (!item.is_object()) continue;
    ++objects;
    EXPECT_EQ(item["id"], id);
    EXPECT_EQ(item["title"], "Renamed");
  }
  EXPECT_EQ(objects, 1);
  // The row's new version, and no other row.
  ASSERT_EQ(changes["rows"]["set"].size(), 1u);
  EXPECT_EQ(changes["rows"]["set"][0]["id"], row[0]);
  // Nothing changed since: no list at all.
  const dispatch::JsonText again = call(kAna, "get_timeline", json::object(), wrote.snapshot_version);
  EXPECT_EQ(json::parse(again.view()).size(), 3u) << again.view();  // since, anchorStart, updatedAt
}

TEST_F(AnswerChangesTest, VersionsThatAreNotThisViewersKeptOnesGetTheWholeAnswer) {
  const std::string id = create(kAna, "assignee-3");
  const std::string anas = call(kAna, "get_timeline", json::object(), "-").snapshot_version;
  const std::string brunos = call(kBruno, "get_timeline", json::object(), "-").snapshot_version;
  // More writes than states are kept: Bruno's version is gone.
  for (std::size_t i = 0; i <= db::AnswerHistory::kKept; ++i) {
    call(kAna, "update_slot", {{"slotId", id}, {"patch", {{"title", "Step " + std::to_string(i)}}}}, std::nullopt);
  }
  const std::string whole = std::string(call(kBruno, "get_timeline", json::object(), std::nullopt).view());
  for (const std::string& held : {anas, brunos, std::string("-"), brunos + "0", std::string("x.1.w"), std::string(300, '7')}) {
    const dispatch::JsonText reply = call(kBruno, "get_timeline", json::object(), held);
    EXPECT_TRUE(reply.changes_since.empty()) << held;
    EXPECT_EQ(reply.view(), whole) << held;
  }
}

TEST_F(AnswerChangesTest, AChangeOfWhomTheViewerSeesGetsTheWholeAnswer) {
  const dispatch::JsonText team = call(kAna, "create_team", {{"name", "Ops"}}, std::nullopt);
  std::string team_id;
  const json teams = json::parse(team.view())["teams"];
  for (const json& t : teams) {
    if (t["name"] == "Ops") team_id = t["id"];
  }
  const std::string held = call(kBruno, "get_timeline", json::object(), "-").snapshot_version;
  call(kAna, "set_assignee_team", {{"assigneeId", kBruno}, {"teamId", team_id}}, std::nullopt);
  call(kAna, "set_assignee_team", {{"assigneeId", "assignee-2"}, {"teamId", team_id}}, std::nullopt);
  const dispatch::JsonText reply = call(kBruno, "get_timeline", json::object(), held);
  EXPECT_TRUE(reply.changes_since.empty());
  EXPECT_EQ(reply.view(), call(kBruno, "get_timeline", json::object(), std::nullopt).view());
}

}  // namespace
}  // namespace tidemarrow
