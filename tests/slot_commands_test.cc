/*
 * Drives the slot commands from the outside, by command name and JSON text, through a TestApp with
 * a signed-in session. A command that succeeds answers with a timeline snapshot, which the tests
 * search by slot id; a refusal is compared by its error text. Refusals come from two places: the
 * argument decoder, whose texts start with "invalid args", and the operation itself, whose texts
 * arrive without that prefix. Several tests also read the timeline before and after a refusal to
 * show that nothing was stored.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "support/app_fixture.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;

// Monday 2030-03-04, 08:00 and 09:00 of the app time zone (zoned ms).
constexpr std::int64_t kNowMs = 1'898'841'600'000;
constexpr std::int64_t kNineMs = 1'898'845'200'000;

// GoogleTest builds a new fixture for each test, so each one starts with its own app and session,
// and slots made in one test are not seen in another.
class SlotCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})");
  }

  // A new slot of assignee-1 at 09:00; its id.
  std::string create_slot(const std::string& title) {
    // The answer is a whole snapshot and does not say which slot is new, so the id is found by
    // title. A test must therefore use a title that no other slot has at that moment.
    const json after = app_.ok("create_slot", json{{"assigneeId", "assignee-1"},
                                                   {"partial", {{"title", title}, {"durationMs", 3'600'000}}},
                                                   {"nowMs", kNowMs},
                                                   {"startMs", kNineMs}}
                                                  .dump());
    for (const json& slot : after["slots"]) {
      if (slot["title"] == title) return slot["id"];
    }
    // The ASSERT macros cannot be used in a function that returns a value, so a miss is recorded
    // as a failure and the test runs on with an empty id.
    ADD_FAILURE() << "no slot titled " << title;
    return "";
  }

  // The result points into the snapshot that was passed in, so it may be used only while that
  // snapshot lives. It is null when no slot has the id.
  static const json* find_slot(const json& snapshot, const std::string& id) {
    for (const json& slot : snapshot["slots"]) {
      if (slot["id"] == id) return &slot;
    }
    return nullptr;
  }

  testing::TestApp app_{testing::FixedNow{kNowMs}};
};

TEST_F(SlotCommandsTest, AMoveWithoutItsStartIsRefusedBeforeAnythingChanges) {
  const std::string id = create_slot("Plan");
  const json before = app_.ok("get_timeline");
  EXPECT_EQ(app_.error("move_slot", json{{"slotId", id}, {"toAssigneeId", "assignee-1"}}.dump()),
            "invalid args `startAt` for command `move_slot`: command move_slot missing required key startAt");
  const json after = app_.ok("get_timeline");
  // An equal updatedAt shows that the refused move wrote nothing. This check means something
  // because a move that succeeds does change the value, as the round trip test below confirms.
  EXPECT_EQ(after["updatedAt"], before["updatedAt"]);
  EXPECT_EQ(*find_slot(after, id), *find_slot(before, id));
}

TEST_F(SlotCommandsTest, ArgumentsAreDecodedInCatalogueOrder) {
  // The first missing key is named, whatever else is missing after it.
  EXPECT_EQ(app_.error("move_slot", "{}"),
            "invalid args `slotId` for command `move_slot`: command move_slot missing required key slotId");
  // An empty partial is present and so passes as a key; the name reported is the first absent one
  // in the command's own order, not the order of the JSON text.
  EXPECT_EQ(app_.error("create_slot", R"({"partial":{}})"),
            "invalid args `assigneeId` for command `create_slot`: command create_slot missing required key "
            "assigneeId");
  EXPECT_EQ(app_.error("delete_cancelled", R"({"slotId":"x"})"),
            "invalid args `byAssigneeId` for command `delete_cancelled`: command delete_cancelled missing required key "
            "byAssigneeId");
  EXPECT_EQ(app_.error("restore_deleted_slots", R"({"slots":[]})"),
            "invalid args `comments` for command `restore_deleted_slots`: command restore_deleted_slots missing "
            "required key comments");
}

// Whether the signed-in person may remove a missed record is decided from
// their stored roles, the desktop's own session included: a claim in
// another person's name counts for nothing.
TEST_F(SlotCommandsTest, AMissedRecordIsRemovedOnlyByTheSignedInAdminWhoClaimsIt) {
  const std::string id = create_slot("Missed");
  {
    // The status is written straight to the table to get a missed record without a command. The
    // inner block ends the lock before the commands below are called.
    db::DbState::Lock held = app_.core().db().lock();
    ASSERT_TRUE(held.conn().execute("UPDATE slots SET status = 'missed' WHERE id = ?1", id).ok());
  }
  // Both calls claim generalAdmin, so the only difference between the refused and the accepted
  // removal is the person named in byAssigneeId.
  const auto removal = [&](const char* by) {
    return json{{"slotId", id}, {"byAssigneeId", by}, {"generalAdmin", true}}.dump();
  };
  EXPECT_EQ(app_.error("delete_cancelled", removal("assignee-2")), "Only an admin can remove a missed record");
  // The record must still be there after the refusal; otherwise the accepted removal that follows
  // would prove nothing.
  EXPECT_NE(find_slot(app_.ok("get_timeline"), id), nullptr);
  const json after = app_.ok("delete_cancelled", removal("assignee-1"));
  EXPECT_EQ(find_slot(after, id), nullptr);
}

// `partial` is a required key: absent, the decoder names it; null is a
// value of the wrong kind. Neither creates anything.
TEST_F(SlotCommandsTest, CreateWithoutAPartialIsRefusedByTheDecoder) {
  // This is the tail of a JSON object, from the comma to the closing brace. Both payloads end with
  // it, so they differ only in how partial is given.
  const std::string rest = R"(,"nowMs":)" + std::to_string(kNowMs) + R"(,"startMs":)" + std::to_string(kNineMs) + "}";
  const json before = app_.ok("get_timeline");
  EXPECT_EQ(app_.error("create_slot", R"({"assigneeId":"assignee-1")" + rest),
            "invalid args `partial` for command `create_slot`: command create_slot missing required key partial");
  // rfind with position 0 can match only at the start, so this is a prefix test. The decoder's
  // words about the null after the prefix are left open.
  EXPECT_EQ(app_.error("create_slot", R"({"assigneeId":"assignee-1","partial":null)" + rest).rfind(
                "invalid args `partial` for command `create_slot`: ", 0),
            0u);
  EXPECT_EQ(app_.ok("get_timeline")["slots"], before["slots"]);
}

TEST_F(SlotCommandsTest, CreateUpdateMoveDeleteRoundTripAnswersSnapshots) {
  const std::string id = create_slot("Round trip");
  ASSERT_FALSE(id.empty());

  const json updated = app_.ok("update_slot", json{{"slotId", id}, {"patch", {{"title", "Renamed"}}}}.dump());
  ASSERT_NE(find_slot(updated, id), nullptr);
  EXPECT_EQ((*find_slot(updated, id))["title"], "Renamed");

  const json moved = app_.ok("move_slot", json{{"slotId", id},
                                               {"toAssigneeId", "assignee-1"},
                                               {"startAt", "2030-03-04T11:00:00.000Z"}}
                                              .dump());
  ASSERT_NE(find_slot(moved, id), nullptr);
  // The start is read back in exactly the text that was sent, milliseconds and Z included.
  EXPECT_EQ((*find_slot(moved, id))["startAt"], "2030-03-04T11:00:00.000Z");
  EXPECT_NE(moved["updatedAt"], updated["updatedAt"]);

  const json deleted = app_.ok("delete_slot", json{{"slotId", id}}.dump());
  EXPECT_EQ(find_slot(deleted, id), nullptr);
  // The answer to a deletion is still a full snapshot, with the people in it and not just the
  // remaining slots.
  EXPECT_FALSE(deleted["assignees"].empty());
}

TEST_F(SlotCommandsTest, OperationRefusalsPassThroughUnchanged) {
  // Both the slot id and the start are bad here. The time is the one reported, so it is checked
  // before the slot is looked up.
  EXPECT_EQ(app_.error("move_slot", json{{"slotId", "nope"},
                                         {"toAssigneeId", "assignee-1"},
                                         {"startAt", "not a time"}}
                                        .dump()),
            "Invalid slot time");
  EXPECT_EQ(app_.error("delete_task", R"({"slotId":"nope"})"), "This slot no longer exists");
  EXPECT_EQ(app_.error("reorder_slots", R"({"rowId":"row-assignee-1","orderedIds":["nope"]})"),
            "Invalid reorder payload");
}

TEST_F(SlotCommandsTest, DuplicateAndRestoreBringSlotsBack) {
  const std::string id = create_slot("Copy me");
  const json copied = app_.ok("duplicate_slot", json{{"slotId", id},
                                                     {"toAssigneeId", "assignee-1"},
                                                     {"startAt", "2030-03-04T13:00:00.000Z"}}
                                                    .dump());
  int copies = 0;
  for (const json& slot : copied["slots"]) copies += slot["title"] == "Copy me" ? 1 : 0;
  // The original and its duplicate carry the same title, which makes two. A count of one would
  // mean that the slot had been moved instead of copied.
  EXPECT_EQ(copies, 2);

  // The record is copied out of the snapshot before the deletion, because restoring needs the full
  // slot and not only its id. It comes back under the same id. The comments key is required even
  // when there are none to restore.
  const json original = *find_slot(copied, id);
  app_.ok("delete_task", json{{"slotId", id}}.dump());
  const json restored =
      app_.ok("restore_deleted_slots", json{{"slots", json::array({original})}, {"comments", json::array()}}.dump());
  ASSERT_NE(find_slot(restored, id), nullptr);
  EXPECT_EQ((*find_slot(restored, id))["title"], "Copy me");
}

TEST_F(SlotCommandsTest, ServiceCallsActForTheirOwnPerson) {
  const std::string id = create_slot("Seen by the session");
  // Nobody signed in over the service sees nothing, also in the answer.
  const auto reply = app_.call_as("", "update_slot", json{{"slotId", id}, {"patch", {{"title", "x"}}}}.dump());
  ASSERT_TRUE(reply.ok()) << reply.error_text();
  EXPECT_TRUE(json::parse(reply.value().text)["slots"].empty());
}

}  // namespace
}  // namespace tidemarrow
