/*
 * Checks how late tasks and newly arrived ones become items in the updates table. Slots are
 * inserted through the fixture, then recorded either by key with record_deadline_updates or as an
 * import with record_task_updates, and the stored payloads are read back newest first. The two
 * entry points differ in locking: the first is given the shared state, the second a connection
 * whose lock the test already holds. Items written at the same instant are told apart by insertion
 * order, so many expectations read in reverse.
 */
#include "ops/feed/feed_items.hh"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "store/row_mapping.hh"
#include "support/people_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using testing::add_person;
using testing::integer_at;

// 08:00 on 2 March 2026, an hour before the pieces start.
const std::int64_t kNow = day_index_from_civil({2026, 3, 2}) * kDayMs + 8 * kHourMs;

class FeedItems : public ::testing::Test {
 protected:
  void SetUp() override {
    add_person(db_, testing::person("p"));
    add_person(db_, testing::person("q"));
  }

  // A piece of `task` ("" = the task's first piece) for p.
  void piece(std::string id, std::string end_at, std::string deadline = "2026-03-02T10:00:00.000Z",
             SlotStatus status = SlotStatus::Pending, std::string part_of = "", std::string person = "p") {
    // All pieces start at 09:00 and sit in row-p, including those made for q, so only the end,
    // deadline, status and person vary between them.
    Slot s = testing::make_slot(std::move(id), std::move(person), "row-p", "2026-03-02T09:00:00.000Z", end_at);
    s.deadline_at = testing::due(deadline);
    s.status = status;
    s.part_of = std::move(part_of);
    s.title = "Title " + s.id;
    // The lock is released when this helper returns, so record and all_items can take it
    // afterwards.
    auto held = db_.state().lock();
    ASSERT_TRUE(db::insert_slot(held.conn(), s, "row-p").ok());
  }
  Status record(const std::vector<std::string>& keys) {
    return db::record_deadline_updates(db_.state(), keys, clocks_);
  }
  std::int64_t stored() { return *integer_at(db_, "SELECT COUNT(*) FROM updates"); }

  testing::TestDatabase db_;
  // The second value is the one that ends up as an item's creation time.
  db::Clocks clocks_ = testing::fixed_clocks(0, kNow);
};

// Every stored item in the feed's order, unfiltered.
std::vector<UpdateItem> all_items(testing::TestDatabase& db) {
  std::vector<UpdateItem> out;
  auto held = db.state().lock();
  // The rowid breaks ties, putting the last inserted item first when several share a creation
  // time.
  auto stmt = held.conn().prepare("SELECT payload FROM updates ORDER BY created_at DESC, rowid DESC");
  while (*stmt->step()) out.push_back(*deserialize_update_item(*stmt->text(0)));
  return out;
}

TEST_F(FeedItems, OnlyARealIssueOfAnOpenTaskIsRecorded) {
  piece("on-time", "2026-03-02T10:00:00.000Z");
  // One millisecond past the deadline is enough, while the piece above, ending exactly on it, is
  // on time.
  piece("late", "2026-03-02T10:00:00.001Z");
  piece("done", "2026-03-05T10:00:00.000Z", "2026-03-02T10:00:00.000Z", SlotStatus::Done);
  piece("reserved", "2026-03-05T10:00:00.000Z", "2026-03-02T10:00:00.000Z", SlotStatus::Reserved);
  piece("no-deadline", "2026-03-05T10:00:00.000Z", "");

  // A key without a slot is passed over without failing the call.
  ASSERT_TRUE(record({"on-time", "late", "done", "reserved", "no-deadline", "unknown"}).ok());
  const std::vector<UpdateItem> items = all_items(db_);
  ASSERT_EQ(items.size(), 1u);
  const UpdateItem& made = items.front();
  EXPECT_EQ(made.kind, "deadline");
  EXPECT_EQ(made.assignee_id, "p");
  EXPECT_EQ(made.assignee_name, "p");
  EXPECT_EQ(made.created_at.ms(), kNow);
  EXPECT_EQ(made.task, (UpdateRef{"late", "Title late", "2026-03-02T10:00:00.000Z"}));
  // The item's own time is when the work now ends; the deadline it misses is kept in the task
  // reference.
  EXPECT_EQ(made.due_at, "2026-03-02T10:00:00.001Z");
  EXPECT_TRUE(made.others.empty());
  EXPECT_FALSE(made.read);
}

TEST_F(FeedItems, OneItemPerTaskAndDeadlineText) {
  piece("late", "2026-03-03T10:00:00.000Z");
  // The repeat is caught both within one call and across two calls.
  ASSERT_TRUE(record({"late", "late"}).ok());
  ASSERT_TRUE(record({"late"}).ok());
  EXPECT_EQ(stored(), 1);

  // A payload that is not JSON does not break the duplicate test.
  testing::run_sql(db_,
                   "INSERT INTO updates (id, created_at, assignee_id, kind, payload) "
                   "VALUES ('junk', 1780000000000, 'p', 'deadline', '{oops')");
  // The piece ends on 3 March, so it is still late against the moved deadline. The new deadline
  // text makes it a new item, and with the unreadable row the count becomes three.
  testing::run_sql(db_, "UPDATE slots SET deadline_at = '2026-03-02T12:00:00.000Z' WHERE id = 'late'");
  ASSERT_TRUE(record({"late"}).ok());
  ASSERT_TRUE(record({"late"}).ok());
  EXPECT_EQ(stored(), 3);

  // Once the earlier item has been pruned, a still-late task is recorded again.
  testing::run_sql(db_, "UPDATE updates SET created_at = 0");
  // Old items are pruned even when no keys are given. The unreadable row was dated later than the
  // fixed clock, so it too goes only because the line above set its time to 0.
  ASSERT_TRUE(record({}).ok());
  EXPECT_EQ(stored(), 0);
  ASSERT_TRUE(record({"late"}).ok());
  EXPECT_EQ(stored(), 1);
}

TEST_F(FeedItems, PiecesOfATaskAndALaterPieceAsItsOwnKey) {
  piece("t", "2026-03-06T10:00:00.000Z");
  piece("t-2", "2026-03-07T09:00:00.000Z", "2026-03-02T10:00:00.000Z", SlotStatus::Pending, "t");
  // The key t covers both pieces, so its item carries the end of the later one, 7 March. The key
  // t-2 then gets an item of its own, although it belongs to the same task.
  ASSERT_TRUE(record({"t"}).ok());
  ASSERT_TRUE(record({"t-2"}).ok());
  const std::vector<UpdateItem> items = all_items(db_);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].task.slot_id, "t");
  EXPECT_EQ(items[1].due_at, "2026-03-07T09:00:00.000Z");
  EXPECT_EQ(items[0].task.slot_id, "t-2");
  EXPECT_EQ(items[0].task.title, "Title t-2");
}

TEST_F(FeedItems, LatestEndTextComparesBytes) {
  std::vector<Slot> pieces(2);
  pieces[0].end_at = testing::zoned("2026-03-06T10:00:00.000Z");
  pieces[1].end_at = testing::zoned("2026-03-07T09:00:00.000Z");
  EXPECT_EQ(db::latest_end_text(pieces, ""), "2026-03-07T09:00:00.000Z");
  // The given text wins when it is greater: it matches the latest end up to the Z and has one more
  // byte. With no pieces it comes back unchanged.
  EXPECT_EQ(db::latest_end_text(pieces, "2026-03-07T09:00:00.000Zz"), "2026-03-07T09:00:00.000Zz");
  EXPECT_EQ(db::latest_end_text({}, "x"), "x");
}

TEST_F(FeedItems, ImportRecordsDeadlinesThenArrivalsInTaskIdOrder) {
  piece("late", "2026-03-04T10:00:00.000Z");
  piece("n2", "2026-03-02T09:30:00.000Z", "", SlotStatus::Pending, "", "q");
  piece("n1", "2026-03-02T09:15:00.000Z", "", SlotStatus::Pending, "", "q");
  piece("n3", "2026-03-02T09:45:00.000Z", "", SlotStatus::Pending, "", "q");
  // The list order is deliberately not sorted, and gone has no slot: the deadline item keeps n3
  // before n1 and leaves the unknown task out.
  const std::vector<db::DeadlineRecord> records = {{"p", "late", {"n3", "gone", "n1"}}};

  {
    auto held = db_.state().lock();
    // The deadline goes in first, then n1, n2 and n3, though the pieces were inserted in another
    // order. The id no-pieces has no slot and makes no item.
    ASSERT_TRUE(db::record_task_updates(held.conn(), ZonedMs(42), records, {"n1", "n2", "n3", "no-pieces"}).ok());
  }
  const std::vector<UpdateItem> items = all_items(db_);
  ASSERT_EQ(items.size(), 4u);
  // Newest first: the same instant lists the last inserted first.
  EXPECT_EQ(items[0].task.slot_id, "n3");
  EXPECT_EQ(items[1].task.slot_id, "n2");
  EXPECT_EQ(items[2].task.slot_id, "n1");
  EXPECT_EQ(items[3].task.slot_id, "late");
  // The time passed to the call is used, not the fixture's clock.
  for (const UpdateItem& i : items) EXPECT_EQ(i.created_at.ms(), 42);

  const UpdateItem& late = items[3];
  EXPECT_EQ(late.kind, "deadline");
  ASSERT_EQ(late.others.size(), 2u);
  EXPECT_EQ(late.others[0].slot_id, "n3");
  EXPECT_EQ(late.others[1].slot_id, "n1");

  EXPECT_EQ(items[0].kind, "arrival");
  EXPECT_EQ(items[0].assignee_id, "q");
  // An arrival has no end time to report, so the field stays empty.
  EXPECT_EQ(items[0].due_at, "");
  ASSERT_EQ(items[0].others.size(), 1u);
  EXPECT_EQ(items[0].others[0].slot_id, "late");
  // No late task names n2, so its arrival is recorded with nothing listed.
  EXPECT_TRUE(items[1].others.empty());
}

TEST_F(FeedItems, AnArrivalListsEveryLateTaskThatNamesItOnceInRecordOrder) {
  piece("late-b", "2026-03-04T10:00:00.000Z");
  piece("late-a", "2026-03-05T10:00:00.000Z");
  piece("n1", "2026-03-02T09:15:00.000Z", "", SlotStatus::Pending, "", "q");
  // The first record names n1 twice, which must count once, and the middle one does not name it at
  // all. The late tasks are then listed as late-b, late-a, in record order and not by id.
  const std::vector<db::DeadlineRecord> records = {
      {"p", "late-b", {"n1", "n1"}}, {"p", "unrelated", {"other"}}, {"p", "late-a", {"n1"}}};
  {
    // The inner block ends the lock before all_items asks for it again.
    auto held = db_.state().lock();
    ASSERT_TRUE(db::record_task_updates(held.conn(), ZonedMs(7), records, {"n1"}).ok());
  }
  const std::vector<UpdateItem> items = all_items(db_);
  const auto arrival =
      std::find_if(items.begin(), items.end(), [](const UpdateItem& i) { return i.kind == "arrival"; });
  ASSERT_NE(arrival, items.end());
  ASSERT_EQ(arrival->others.size(), 2u);
  EXPECT_EQ(arrival->others[0].slot_id, "late-b");
  EXPECT_EQ(arrival->others[1].slot_id, "late-a");
}

TEST_F(FeedItems, ImportWithoutNewTasksMakesNoArrival) {
  piece("late", "2026-03-04T10:00:00.000Z");
  // The lock is held to the end of the test, so the result is queried on this connection instead
  // of through all_items.
  auto held = db_.state().lock();
  ASSERT_TRUE(db::record_task_updates(held.conn(), ZonedMs(1), {{"q", "late", {}}, {"p", "missing", {}}}, {}).ok());
  auto kinds = held.conn().query_one("SELECT group_concat(kind) FROM updates",
                                     [](const db::Statement& row) { return row.text(0); });
  ASSERT_TRUE(kinds.ok());
  // One bare word means exactly one row: the record for the missing task added nothing, and the
  // empty list of new tasks made no arrival.
  EXPECT_EQ(*kinds, "deadline");
}

}  // namespace
}  // namespace tidemarrow
