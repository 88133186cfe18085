// Every list a command takes, over real HTTP in front of the real core: a
// list past its bound is refused with a text naming it and writes nothing,
// repeats count once, and a list inside its bound is checked whole.

#include <cstddef>
#include <string>
#include <vector>

#include "app/commands/value_bounds.hh"
#include "app/rights/command_rights.hh"
#include "core_service_fixture.hh"

namespace tidemarrow::server::testing {
namespace {

using commands::kMostPersonItems;
using commands::kMostRowItems;
using commands::kMostSlotItems;
using nlohmann::json;

// Every id is different (ids(3) gives id-0, id-1, id-2), so a list one past its bound stays past
// it even after repeats are dropped. The refusal cases also pass these plain strings where records
// are expected, such as slots or moves: the bound has to be checked before an element is read as a
// record, or another error would come back.
json ids(std::size_t count, const std::string& prefix = "id-") {
  json list = json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back(prefix + std::to_string(i));
  return list;
}

// Compared whole with the error the service answers, so wording, backquotes and bound must match
// to the letter. The key is the path to the list, which is why a nested one is given as
// holidays.workers.
std::string too_many(const std::string& items, const std::string& key, std::size_t most) {
  return "Too many " + items + " in `" + key + "` (at most " + std::to_string(most) + ")";
}

// Ana's locked task of an hour, on the day given.
json slot_record(const std::string& id, const std::string& day) {
  // The duration agrees with the times: 09:00 to 10:00 is 3600000 ms. Two records of one id with
  // different days differ only in startAt and endAt, so the stored start tells which of them was
  // kept.
  return {{"id", id},           {"assigneeId", "assignee-1"}, {"rowId", "row-assignee-1"}, {"sortOrder", 0},
          {"status", "pending"}, {"title", "Brief"},         {"description", ""},          {"durationMs", 3600000},
          {"startAt", day + "T09:00:00.000Z"}, {"endAt", day + "T10:00:00.000Z"}, {"locked", true}};
}

// Starts each test from two stored tasks at the same hour, one in Ana's own row and one in the row
// of assignee-3, which she may not change.
class ServerListBoundsTest : public CoreServiceTest {
 protected:
  void SetUp() override {
    // ana-task is the slot that the repeats test restores and hangs a comment on; bruno-task is
    // the one whose id must make a whole call fail.
    start_service(
        "INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, start_at, end_at,"
        " locked) VALUES ('ana-task','assignee-1','row-assignee-1',0,'pending','Brief',3600000,"
        " '2030-03-04T09:00:00.000Z','2030-03-04T10:00:00.000Z',1),"
        " ('bruno-task','assignee-3','row-assignee-3',0,'pending','Mine',3600000,"
        " '2030-03-04T09:00:00.000Z','2030-03-04T10:00:00.000Z',1);");
  }
};

// Each case puts a single list past its bound, by one element except in the last, so a bound that
// is off by one shows as a missing refusal.
TEST_F(ServerListBoundsTest, AListPastItsBoundIsRefusedByNameAndWritesNothing) {
  const std::string ana = sign_in("ana");
  // Fills the other lists of a command, so that the refusal can only be about the list under test.
  const json none = json::array();
  struct Case {
    std::string command;
    json args;
    std::string refusal;
  };
  // A command with several lists has a case for each of them, since each has its own name in the
  // refusal and may have another bound: rows and row versions go by kMostRowItems, slots and holes
  // by kMostSlotItems.
  const std::vector<Case> cases = {
      {"close_holes", {{"ids", ids(kMostSlotItems + 1)}}, too_many("slot ids", "ids", kMostSlotItems)},
      {"record_deadline_issues", {{"keys", ids(kMostSlotItems + 1)}}, too_many("task keys", "keys", kMostSlotItems)},
      {"restore_rows", {{"rowIds", ids(kMostRowItems + 1)}, {"slots", none}}, too_many("rows", "rowIds", kMostRowItems)},
      {"restore_rows", {{"rowIds", none}, {"slots", ids(kMostSlotItems + 1)}}, too_many("slots", "slots", kMostSlotItems)},
      {"restore_rows",
       {{"rowIds", none}, {"slots", none}, {"holes", ids(kMostSlotItems + 1)}},
       too_many("holes", "holes", kMostSlotItems)},
      {"restore_rows",
       {{"rowIds", none}, {"slots", none}, {"rowVersions", ids(kMostRowItems + 1)}},
       too_many("row versions", "rowVersions", kMostRowItems)},
      {"restore_train_slots", {{"updates", ids(kMostSlotItems + 1)}},
       too_many("slot updates", "updates", kMostSlotItems)},
      {"restore_train_slots", {{"updates", none}, {"rowVersions", ids(kMostRowItems + 1)}},
       too_many("row versions", "rowVersions", kMostRowItems)},
      {"reorder_slots", {{"rowId", "row-assignee-1"}, {"orderedIds", ids(kMostSlotItems + 1)}},
       too_many("slot ids", "orderedIds", kMostSlotItems)},
      {"restore_deleted_slots", {{"slots", ids(kMostSlotItems + 1)}, {"comments", none}},
       too_many("slots", "slots", kMostSlotItems)},
      {"restore_deleted_slots", {{"slots", none}, {"comments", ids(kMostSlotItems + 1)}},
       too_many("comments", "comments", kMostSlotItems)},
      {"delete_team", {{"teamId", "d1"}, {"moves", ids(kMostPersonItems + 1)}},
       too_many("moves", "moves", kMostPersonItems)},
      {"reorder_assignees", {{"orderedIds", ids(kMostPersonItems + 1)}},
       too_many("people", "orderedIds", kMostPersonItems)},
      {"set_team_holidays",
       {{"holidays", {{"mode", "some"}, {"ranges", none}, {"workers", ids(kMostPersonItems + 1)}}},
        {"nowMs", 1893456000000}},
       too_many("holiday workers", "holidays.workers", kMostPersonItems)},
      // The call that froze the service: a million ids, still under the
      // body limit, answered before one of them is read.
      {"close_holes", {{"ids", json(std::vector<std::string>(1'000'000, "x"))}},
       too_many("slot ids", "ids", kMostSlotItems)},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so a write is blamed on the command that made it and not on those
    // after it.
    const std::string before = stored();
    const Answer a = call(c.command, c.args, ana);
    // A refused command is still answered with 200; the refusal is in the body alone.
    EXPECT_EQ(a.status, 200) << c.command << " " << c.refusal;
    EXPECT_EQ(a.body, error(c.refusal)) << c.command;
    EXPECT_EQ(stored(), before) << c.command << " " << c.refusal;
  }
}

TEST_F(ServerListBoundsTest, AListWithinItsBoundIsCheckedWhole) {
  const std::string ana = sign_in("ana");
  // At the bound the list is read; one slot out of Ana's sight among ten
  // thousand refuses the whole call.
  json holes = ids(kMostSlotItems - 1);
  // None of these ids names a stored slot, and the call still succeeds, so an unknown id is no
  // reason for the refusal below.
  EXPECT_TRUE(call("close_holes", {{"ids", holes}}, ana).body.contains("ok"));
  // This brings the list to exactly kMostSlotItems, which must still be accepted as a length. The
  // forbidden id stands last, so a check that stopped early would miss it.
  holes.push_back("bruno-task");
  // Read after the successful call above, so that only what the refused call writes could make a
  // difference.
  const std::string before = stored();
  // The error has to be the one about rights: a bound that shut out its own value would answer
  // with the too-many text instead.
  EXPECT_EQ(call("close_holes", {{"ids", holes}}, ana).body, error(std::string(rights::kCantChangeSlots)));
  EXPECT_EQ(stored(), before);
}

TEST_F(ServerListBoundsTest, RepeatsCountOnceTheFirstStanding) {
  const std::string ana = sign_in("ana");
  const Answer seen = call("get_timeline", json::object(), ana);
  // The row's version is taken from the timeline just read, so the restore speaks of the row as it
  // stands now.
  const json versions = json::array({{"row-assignee-1", version_of(seen, "row-assignee-1")}});
  // The same slot twice in one restore: the first copy is the one stored.
  const Answer restored = call("restore_rows",
                               {{"rowIds", json::array({"row-assignee-1", "row-assignee-1"})},
                                {"slots", json::array({slot_record("ana-task", "2030-03-05"), slot_record("ana-task", "2030-03-06")})},
                                {"rowVersions", versions}},
                               ana);
  ASSERT_TRUE(restored.body.contains("ok")) << restored.body.dump();
  // One string checks both halves: the day tells which copy won (the second would give
  // 2030-03-06), and the count after the bar tells that the slot was not stored twice.
  EXPECT_EQ(stored_text("SELECT start_at || '|' || COUNT(*) FROM slots WHERE id = 'ana-task'"),
            "2030-03-05T09:00:00.000Z|1");

  // One comment sent three times is restored once.
  const json comment = {{"id", "c-1"}, {"slotId", "ana-task"}, {"authorId", "assignee-1"}, {"body", "Once"},
                        {"createdAt", "2030-03-01T08:00:00.000Z"}, {"authorName", ""}};
  // No slot is sent along, because ana-task is already stored and the comment can refer to it.
  const Answer comments =
      call("restore_deleted_slots", {{"slots", json::array()}, {"comments", json::array({comment, comment, comment})}}, ana);
  ASSERT_TRUE(comments.body.contains("ok")) << comments.body.dump();
  // Three stored copies would give 3. The count is cast so that it is read and compared as text.
  EXPECT_EQ(stored_text("SELECT CAST(COUNT(*) AS TEXT) FROM comments WHERE slot_id = 'ana-task'"), "1");
}

}  // namespace
}  // namespace tidemarrow::server::testing
