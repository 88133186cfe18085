// Completing the local pieces of an Asana task that Asana finished.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ops/asana/asana_import_db.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Checks how the open slots of a finished Asana task are found and then completed. Each test
// stores slots built by linked(), which ties a slot to a person, that person's row and a task gid.
// Raw sql() then sets columns on the stored slots, complete() runs the command at the fixed moment
// 10:05, and stored() and stamp() read the outcome back from the database. What counts is whether
// a slot lies before or after that moment, whether it is still open, and which row it is in.
class CompleteAsanaTasksTest : public SlotCommandTest {
 protected:
  // Only Q gets an Asana id. P stays without one, so a listing can show both a filled and an empty
  // person gid.
  CompleteAsanaTasksTest() {
    add_person("Q");
    sql("UPDATE assignees SET asana_gid = 'uQ' WHERE id = 'Q'");
  }
  Slot linked(std::string id, std::string person, ZonedMs start, SlotStatus status = SlotStatus::Pending,
              std::string gid = "t1") {
    Slot s = slot_at(std::move(id), start, kHourMs, status);
    s.assignee_id = person;
    // The row has to follow the person: Q's slots share row-Q and P's share row-P, so completing
    // both touches two separate rows.
    s.row_id = "row-" + person;
    s.asana_gid = std::move(gid);
    return s;
  }
  std::string stamp(std::string_view id) {
    // The lock lasts until the return, long enough for the query. The slot must still be stored,
    // as value() needs a row to have been found.
    auto held = state().lock();
    return held.conn()
        .query_one(
            "SELECT asana_modified_at FROM slots WHERE id = ?1", [](const Statement& r) { return r.text(0); }, id)
        .value();
  }
  Result<TimelineSnapshot> complete(std::vector<std::string> ids, std::string modified = "S-done") {
    return complete_asana_tasks(state(), ids, modified, at_d(10, 5), nobody_signed_in(), clocks());
  }
};

TEST_F(CompleteAsanaTasksTest, OpenPiecesAreListedWithTheirPersonsAsanaId) {
  // Of five slots only two qualify: q-done and q-blocked are not open, and other belongs to t2.
  put_all({linked("q-open", "Q", at_d(9)), linked("p-open", "P", at_d(9), SlotStatus::Started),
           linked("q-done", "Q", at_d(11), SlotStatus::Done), linked("q-blocked", "Q", at_d(12), SlotStatus::Blocked),
           linked("other", "Q", at_d(13), SlotStatus::Pending, "t2")});
  auto pairs = active_asana_pieces(state(), "t1");
  ASSERT_TRUE(pairs.ok()) << pairs.error_text();
  ASSERT_EQ(pairs->size(), 2u);
  std::vector<std::string> seen;
  for (const PiecePair& p : *pairs) seen.push_back(p.slot_id + "=" + p.person_gid);
  // Sorting makes the check independent of the order the query returns. P's missing Asana id shows
  // as nothing after the equals sign.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"p-open=", "q-open=uQ"}));
  EXPECT_TRUE(active_asana_pieces(state(), "none")->empty());
}

TEST_F(CompleteAsanaTasksTest, ChosenOpenPiecesAreDoneWithTheStampAndLaterPiecesGo) {
  put_all({linked("first", "Q", at_d(9), SlotStatus::Started), piece(linked("later", "Q", at_d(14)), "first"),
           linked("was-done", "Q", at_d(8), SlotStatus::Done), linked("elsewhere", "P", at_d(9))});
  // Set on every slot, so that a kept stamp and a cleared estimate both show up afterwards.
  sql("UPDATE slots SET asana_modified_at = 'S-old', estimate = 1");
  const std::string before = updated_at().value_or("");

  // An id that matches no slot is part of the batch and must not fail it.
  auto snap = complete({"first", "later", "was-done", "no-such-slot", "elsewhere"});
  ASSERT_TRUE(snap.ok()) << snap.error_text();
  EXPECT_EQ(stored("first")->status, SlotStatus::Done);
  EXPECT_EQ(stamp("first"), "S-done");
  EXPECT_FALSE(stored("later"));                             // lay ahead of the moment
  EXPECT_EQ(stamp("was-done"), "S-old");                     // already done: left alone
  EXPECT_EQ(stored("elsewhere")->status, SlotStatus::Done);  // its own row, its own merge
  EXPECT_EQ(stamp("elsewhere"), "S-done");
  // was-done loses its estimate as well, although its stamp stays S-old.
  for (const char* id : {"first", "was-done", "elsewhere"}) EXPECT_FALSE(stored(id)->estimate) << id;
  EXPECT_NE(updated_at(), before);
}

TEST_F(CompleteAsanaTasksTest, AnEmptyStampKeepsTheStoredOneAndNoIdsStillAnswer) {
  put(linked("first", "Q", at_d(9), SlotStatus::Started));
  sql("UPDATE slots SET asana_modified_at = 'S-old'");
  // An empty modified time means nothing newer is known, so it must not blank the stored stamp.
  ASSERT_TRUE(complete({"first"}, "").ok());
  EXPECT_EQ(stamp("first"), "S-old");
  EXPECT_TRUE(complete({}).ok());
}

TEST_F(CompleteAsanaTasksTest, AFailingMergeLeavesEverySlotAsItWasAndIsLogged) {
  // Two locked slots over each other: Q's row cannot be stored again.
  put_all({linked("first", "Q", at_d(9), SlotStatus::Started), linked("L1", "Q", at_d(15), SlotStatus::Pending, ""),
           linked("L2", "Q", at_d(15), SlotStatus::Pending, "")});
  sql("UPDATE slots SET locked = 1 WHERE id IN ('L1', 'L2')");
  // Counted after the setup, so the one extra line can only come from the failed call.
  const std::size_t log_before = error_log_lines();
  auto failed = complete({"first"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(error_log_lines(), log_before + 1);
  EXPECT_EQ(stored("first")->status, SlotStatus::Started);
}

}  // namespace
}  // namespace tidemarrow::db
