/*
 * Checks the stored feed against a test database: who sees which items, in what order, with whose
 * marks, and when old rows go. Tests store items, set marks and compare the listing as short id
 * strings. Time is pinned to kNow, so an item's age is exactly the offset it was stored with. The
 * last test needs no database and turns an imported deadline count into text.
 */
#include "ops/feed/feed_store.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/people_fixture.hh"
#include "timeline/types/asana_import.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow {
namespace {

using db::UpdateFlag;
using testing::add_person;
using testing::integer_at;

// Also written out as 1780000000000 in the SQL of the unreadable-payload test; change both
// together.
constexpr std::int64_t kNow = 1'780'000'000'000;

UpdateItem item(std::string id, std::string person, std::int64_t created_at) {
  UpdateItem i;
  i.id = std::move(id);
  i.kind = "deadline";
  i.created_at = ZonedMs(created_at);
  i.assignee_id = std::move(person);
  i.assignee_name = "Name";
  // Built from i.id because id was moved from above: item "old" gets task "task-old".
  i.task = UpdateRef{"task-" + i.id, "Title", "2026-03-02T00:00:00.000Z"};
  i.due_at = "2026-03-03T10:00:00.000Z";
  return i;
}

std::vector<std::string> ids_of(const std::vector<UpdateItem>& items) {
  std::vector<std::string> out;
  // A star after the id means read, so "x*" is x as seen by a viewer who has read it.
  for (const UpdateItem& i : items) out.push_back(i.id + (i.read ? "*" : ""));
  return out;
}

class FeedStore : public ::testing::Test {
 protected:
  void SetUp() override {
    add_person(db_, testing::person("chief").team("t2").chief());
    add_person(db_, testing::person("w").team("t1"));
    add_person(db_, testing::person("a").team("t1"));
    add_person(db_, testing::person("b").team("t2"));
  }
  // The lock lasts until this returns, so it is free again before the next database call. A failed
  // ASSERT leaves just this helper; the test itself runs on, marked as failed.
  void store(const UpdateItem& i) {
    auto held = db_.state().lock();
    ASSERT_TRUE(db::insert_update(held.conn(), i).ok());
  }
  std::vector<std::string> listed(std::string_view viewer, std::string_view acting) {
    auto items = db::list_updates_for_viewer(db_.state(), viewer, acting, clocks_);
    EXPECT_TRUE(items.ok()) << items.error_text();
    return items.ok() ? ids_of(*items) : std::vector<std::string>{};
  }
  void mark(std::string_view id, std::string_view viewer, UpdateFlag flag) {
    ASSERT_TRUE(db::set_update_flag(db_.state(), id, viewer, flag, viewer).ok());
  }

  testing::TestDatabase db_;
  db::Clocks clocks_ = testing::fixed_clocks(0, kNow);
};

TEST_F(FeedStore, ListsNewestFirstForPeopleTheViewerSees) {
  store(item("old", "a", kNow - 5'000));
  store(item("same1", "a", kNow - 1'000));
  store(item("same2", "w", kNow - 1'000));
  store(item("other-dept", "b", kNow - 500));

  // The chief in t2 sees both teams, while w sees t1 and so misses b's item. The two items of one
  // millisecond come out with same2 first.
  EXPECT_EQ(listed("chief", "chief"), (std::vector<std::string>{"other-dept", "same2", "same1", "old"}));
  EXPECT_EQ(listed("w", "w"), (std::vector<std::string>{"same2", "same1", "old"}));
  // Only the acting person's own feed is listed; nobody sees nothing.
  EXPECT_TRUE(listed("chief", "w").empty());
  EXPECT_TRUE(listed("", "").empty());

  auto items = db::list_updates_for_viewer(db_.state(), "chief", "chief", clocks_);
  ASSERT_TRUE(items.ok());
  // ids_of keeps just the id and the read mark; comparing the oldest item whole checks that the
  // other fields survive storage.
  EXPECT_EQ(items->back(), item("old", "a", kNow - 5'000));
}

TEST_F(FeedStore, ReadAndHiddenMarksBelongToEachViewer) {
  store(item("x", "a", kNow - 10));
  store(item("y", "a", kNow - 20));
  mark("x", "w", UpdateFlag::Read);
  mark("x", "w", UpdateFlag::Read);  // twice changes nothing
  mark("y", "w", UpdateFlag::Hidden);
  EXPECT_EQ(listed("w", "w"), (std::vector<std::string>{"x*"}));
  EXPECT_EQ(listed("chief", "chief"), (std::vector<std::string>{"x", "y"}));
  // The stored item still says unread.
  EXPECT_EQ(testing::text_at(db_, "SELECT payload FROM updates WHERE id = ?1", "x")->find("\"read\":true"),
            std::string::npos);

  // A mark in another person's name writes nothing; one for an unknown id
  // leaves its row behind.
  ASSERT_TRUE(db::set_update_flag(db_.state(), "x", "chief", UpdateFlag::Hidden, "w").ok());
  EXPECT_EQ(listed("chief", "chief"), (std::vector<std::string>{"x", "y"}));
  mark("ghost", "w", UpdateFlag::Read);
  EXPECT_EQ(integer_at(db_, "SELECT COUNT(*) FROM update_reads WHERE update_id = ?1", "ghost"), 1);
}

TEST_F(FeedStore, UnreadablePayloadsAreLeftOut) {
  store(item("good", "a", kNow - 10));
  // Raw SQL is needed because store takes a finished item. The first payload is not JSON; the
  // second parses but lacks the required task.
  testing::run_sql(
      db_,
      "INSERT INTO updates (id, created_at, assignee_id, kind, payload) VALUES "
      "('broken', 1780000000000, 'a', 'deadline', '{not json'), "
      "('no-task', 1780000000000, 'a', 'deadline', "
      "'{\"id\":\"no-task\",\"kind\":\"deadline\",\"createdAt\":1,\"assigneeId\":\"a\",\"assigneeName\":\"\"}')");
  EXPECT_EQ(listed("chief", "chief"), (std::vector<std::string>{"good"}));
}

TEST_F(FeedStore, PruningKeepsExactlyThreeDays) {
  // edge is exactly kFeedKeep old and stays; stale is one millisecond older and goes.
  store(item("edge", "a", kNow - db::kFeedKeep.ms()));
  store(item("stale", "a", kNow - db::kFeedKeep.ms() - 1));
  mark("stale", "w", UpdateFlag::Read);
  EXPECT_EQ(listed("chief", "chief"), (std::vector<std::string>{"edge"}));
  // Counting the tables shows that the stale row and its read mark are deleted, not just left out
  // of the listing.
  EXPECT_EQ(integer_at(db_, "SELECT COUNT(*) FROM updates"), 1);
  EXPECT_EQ(integer_at(db_, "SELECT COUNT(*) FROM update_reads"), 0);
}

// An imported task's deadline count: 0 or below is none.
std::string imported_deadline_text(std::int64_t ms) {
  ImportedTask t;
  t.deadline_ms = ZonedMs(ms);
  return deadline_text(imported_deadline(t));
}

TEST(ImportedDeadline, WritesSlotTimeTextAndNothingForNoDeadline) {
  EXPECT_EQ(imported_deadline_text(0), "");
  EXPECT_EQ(imported_deadline_text(-5), "");
  EXPECT_EQ(imported_deadline_text(1), "1970-01-01T00:00:00.001Z");
  EXPECT_EQ(imported_deadline_text(1'772'494'200'000), "2026-03-02T23:30:00.000Z");
}

}  // namespace
}  // namespace tidemarrow
