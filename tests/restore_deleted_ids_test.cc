// Undoing the delete of one piece after the row has made a new piece under
// the same id: both pieces' work stays, no id is answered twice, and the
// reads after the restore answer what the file holds.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "support/app_fixture.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;

// Monday 2030-03-04 08:00 of the app zone (zoned ms), and the hour.
constexpr std::int64_t kNowMs = 1'898'841'600'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t at(int hh) { return kNowMs + (hh - 8) * kHour; }

class RestoreDeletedIdsTest : public ::testing::Test {
 protected:
  void SetUp() override { app_.ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})"); }

  // A new slot of `person` at `start` for `length`; its id.
  std::string create(const std::string& person, const std::string& title, std::int64_t start, std::int64_t length) {
    const json after = app_.ok("create_slot", json{{"assigneeId", person},
                                                   {"partial", {{"title", title}, {"durationMs", length}}},
                                                   {"nowMs", kNowMs},
                                                   {"startMs", start}}
                                                  .dump());
    for (const json& slot : after["slots"]) {
      if (slot["title"] == title) return slot["id"];
    }
    ADD_FAILURE() << "no slot titled " << title;
    return "";
  }
  void lock(const std::string& id) {
    app_.ok("update_slot", json{{"slotId", id}, {"patch", {{"locked", true}}}}.dump());
  }
  void resize(const std::string& id, std::int64_t length) {
    app_.ok("update_slot", json{{"slotId", id}, {"patch", {{"durationMs", length}, {"snapMs", 900'000}}}}.dump());
  }
  static json slot_in(const json& snapshot, const std::string& id) {
    for (const json& slot : snapshot["slots"]) {
      if (slot["id"] == id) return slot;
    }
    ADD_FAILURE() << "no slot " << id;
    return json::object();
  }
  // The one later piece of a task in a snapshot.
  static json later_piece(const json& snapshot, const std::string& task) {
    for (const json& slot : snapshot["slots"]) {
      if (slot["partOf"] == task) return slot;
    }
    ADD_FAILURE() << "no later piece of " << task;
    return json::object();
  }
  static std::int64_t task_minutes(const json& snapshot, const std::string& task) {
    std::int64_t ms = 0;
    for (const json& slot : snapshot["slots"]) {
      if (slot["id"] == task || slot["partOf"] == task) ms += slot["durationMs"].get<std::int64_t>();
    }
    return ms / 60'000;
  }

  // Every id once; every partOf names a stored first piece that starts no
  // later than the piece; two reads answer the same slots.
  void expect_sound_reads(const json& answer) {
    const json first = app_.ok("get_timeline");
    const json second = app_.ok("get_timeline");
    EXPECT_EQ(first["slots"], second["slots"]);
    EXPECT_EQ(first["slots"], answer["slots"]);
    std::map<std::string, json> by_id;
    for (const json& slot : first["slots"]) {
      EXPECT_TRUE(by_id.emplace(slot["id"].get<std::string>(), slot).second) << "twice: " << slot["id"];
    }
    for (const auto& [id, slot] : by_id) {
      const std::string part_of = slot["partOf"];
      if (part_of.empty()) continue;
      const auto head = by_id.find(part_of);
      if (head == by_id.end()) continue;  // a first piece deleted alone leaves its task id
      EXPECT_LE(head->second["startAt"].get<std::string>(), slot["startAt"].get<std::string>())
          << id << " names a later piece";
    }
  }

  // Ana's task of four hours from 09:00 with her walls at 10:00 and 13:00.
  std::string four_hours_around_two_walls() {
    lock(create("assignee-1", "Wall 10", at(10), kHour));
    lock(create("assignee-1", "Wall 13", at(13), kHour));
    return create("assignee-1", "Task", at(9), 4 * kHour);
  }
  // Deletes the task's piece at 11:00. The row joins what is left and cuts
  // it again, so a new piece takes the deleted one's id (task ~ start).
  json delete_middle_piece(const std::string& task) {
    const json cut = app_.ok("get_timeline");
    json deleted;
    for (const json& slot : cut["slots"]) {
      if (slot["partOf"] == task && slot["durationMs"] == 2 * kHour) deleted = slot;
    }
    EXPECT_FALSE(deleted.is_null()) << cut["slots"].dump();
    app_.ok("delete_slot", json{{"slotId", deleted["id"]}}.dump());
    EXPECT_EQ(later_piece(app_.ok("get_timeline"), task)["id"], deleted["id"]);
    return deleted;
  }

  testing::TestApp app_{testing::FixedNow{kNowMs}};
};

// A task of four hours cut by two locked hours; the middle piece deleted.
// The row joins what is left and cuts it again, so a new piece takes the
// deleted one's id (task ~ start).
TEST_F(RestoreDeletedIdsTest, APieceWhoseIdTheRowUsesAgainComesBackBesideIt) {
  const std::string task = four_hours_around_two_walls();
  const json deleted = delete_middle_piece(task);

  const json answer =
      app_.ok("restore_deleted_slots", json{{"slots", json::array({deleted})}, {"comments", json::array()}}.dump());
  EXPECT_EQ(task_minutes(answer, task), 240);
  expect_sound_reads(answer);
}

TEST_F(RestoreDeletedIdsTest, APieceWhoseIdAnotherRowUsesComesBackInItsOwnRow) {
  lock(create("assignee-3", "Bruno's wall", at(10), kHour));
  const std::string task = four_hours_around_two_walls();
  const json deleted = delete_middle_piece(task);
  const json head = slot_in(app_.ok("get_timeline"), task);
  app_.ok("move_slot", json{{"slotId", task}, {"toAssigneeId", "assignee-3"}, {"startAt", head["startAt"]}}.dump());
  const json moved = app_.ok("get_timeline");
  ASSERT_EQ(later_piece(moved, task)["id"], deleted["id"]);
  ASSERT_NE(later_piece(moved, task)["rowId"], deleted["rowId"]);

  const json answer =
      app_.ok("restore_deleted_slots", json{{"slots", json::array({deleted})}, {"comments", json::array()}}.dump());
  EXPECT_EQ(task_minutes(answer, task), 240);
  expect_sound_reads(answer);
  std::int64_t in_anas_row = 0;
  for (const json& slot : answer["slots"]) {
    if (slot["rowId"] == deleted["rowId"] && slot["title"] == "Task") {
      EXPECT_EQ(slot["assigneeId"], "assignee-1");
      ++in_anas_row;
    }
  }
  EXPECT_EQ(in_anas_row, 1);
}

// A piece the row cuts gets a name made from its task and start, unique
// only within the row; another row may hold a piece of the same task under
// that very name. The save must name the cut apart instead of moving that
// piece into this row under this row's person, and the same way at every
// re-lay, or two reads disagree.
TEST_F(RestoreDeletedIdsTest, ARowNeverTakesAnotherRowsPieceUnderTheNameOfACut) {
  lock(create("assignee-1", "Ana's wall", at(10), kHour));
  lock(create("assignee-3", "Bruno's wall", at(10), kHour));
  const std::string task = create("assignee-3", "Task", at(9), 2 * kHour);
  const json bruno = later_piece(app_.ok("get_timeline"), task);
  ASSERT_EQ(bruno["startAt"], "2030-03-04T11:00:00.000Z");

  json anas = bruno;
  anas["id"] = task + "~" + std::to_string(at(9));
  anas["assigneeId"] = "assignee-1";
  anas["rowId"] = "row-assignee-1";
  anas["startAt"] = "2030-03-04T09:00:00.000Z";
  anas["endAt"] = "2030-03-04T11:00:00.000Z";
  anas["durationMs"] = 2 * kHour;
  const json answer =
      app_.ok("restore_deleted_slots", json{{"slots", json::array({anas})}, {"comments", json::array()}}.dump());
  EXPECT_EQ(task_minutes(answer, task), 240);
  EXPECT_EQ(slot_in(answer, bruno["id"])["rowId"], "row-assignee-3");
  EXPECT_EQ(slot_in(answer, bruno["id"])["assigneeId"], "assignee-3");
  expect_sound_reads(answer);
}

}  // namespace
}  // namespace tidemarrow
