#include "ops/offline/start_rows_seen.hh"

#include <gtest/gtest.h>

#include <sstream>

#include "ops/offline/eight_hour_check.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "ops/startup/startup_cleanups.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::testing {
namespace {

// D is a Tuesday; now is D 10:05. Person P's row holds the default Offline
// days from Wednesday on (16 hours each) after one start.
class StartRowsSeenTest : public SlotCommandTest {
 protected:
  void SetUp() override {
    SlotCommandTest::SetUp();
    std::ostringstream err;
    auto held = state().lock();
    db::run_startup_cleanups(held.conn(), db::offline_startup_cleanups([] { return at_d(10, 5); }), err);
    ASSERT_EQ(err.str(), "");
  }
  std::int64_t offline_on(int day) {
    return db::offline_total_in(row("row-P"), at_d(0, 0, day), at_d(0, 0, day + 1)).ms();
  }
  static const db::StoredRowOffline* kept(db::StartChecks& start, db::Connection& conn) {
    return start.seen().find(start.memos(conn), start.read_memo(conn, "row-P"));
  }
  static std::string shorten_thursday_evening() {
    return "UPDATE slots SET duration_ms = 10800000 WHERE row_id = 'row-P' AND delta = 'evening' AND start_at = '" +
           text_d(20, 0, 2) + "'";
  }
};

enum class Between { Nothing, OwnWrite, OtherConnectionCommit };

class WriteBetweenTheChecks : public StartRowsSeenTest, public ::testing::WithParamInterface<Between> {};

// The eight-hour check takes the rows the day-start check read; whatever is
// written in between must be seen all the same, or a short day stays short.
TEST_P(WriteBetweenTheChecks, TheEightHourCheckSeesIt) {
  const Between between = GetParam();
  db::StartChecks start;
  {
    auto held = state().lock();
    std::ostringstream err;
    // The first start remembered nothing of the row: this one reads it.
    ASSERT_TRUE(db::relay_offline_slots_at_start(held.conn(), at_d(10, 5), err, start).ok());
    ASSERT_EQ(err.str(), "");
    ASSERT_NE(kept(start, held.conn()), nullptr) << "the row as read is kept while nothing changes";
  }
  const std::vector<Slot> before = row("row-P");
  if (between == Between::OwnWrite) sql(shorten_thursday_evening());
  if (between == Between::OtherConnectionCommit) {
    auto other = db::Connection::open(state().path(), db::OpenMode::ReadWrite);
    ASSERT_TRUE(other.ok()) << other.error_text();
    ASSERT_TRUE(other->execute_batch(shorten_thursday_evening()).ok());
  }
  if (between != Between::Nothing) {
    ASSERT_EQ(offline_on(2), 15 * kHourMs);
  }
  {
    auto held = state().lock();
    if (between != Between::Nothing) {
      EXPECT_EQ(kept(start, held.conn()), nullptr);
    }
    const Status checked = db::check_eight_hour_days(held.conn(), at_d(10, 5), &start);
    ASSERT_TRUE(checked.ok()) << checked.error_text();
  }
  for (int day : {1, 2, 3}) EXPECT_EQ(offline_on(day), 16 * kHourMs) << "day " << day;
  if (between == Between::Nothing) {
    EXPECT_EQ(row("row-P"), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteBetweenTheChecks,
                         ::testing::Values(Between::Nothing, Between::OwnWrite, Between::OtherConnectionCommit),
                         [](const ::testing::TestParamInfo<Between>& info) {
                           switch (info.param) {
                             case Between::Nothing: return std::string("Nothing");
                             case Between::OwnWrite: return std::string("OwnWrite");
                             case Between::OtherConnectionCommit: return std::string("OtherConnectionCommit");
                           }
                           return std::string("Unknown");
                         });

// A row the day-start check re-lays is written after it was read: what was
// read of it no longer stands for it.
TEST_F(StartRowsSeenTest, AReLaidRowIsNotTakenAsRead) {
  sql("DELETE FROM slots WHERE row_id = 'row-P' AND delta = 'morning' AND start_at = '" + text_d(0, 0, 2) + "'");
  db::StartChecks start;
  auto held = state().lock();
  std::ostringstream err;
  ASSERT_TRUE(db::relay_offline_slots_at_start(held.conn(), at_d(10, 5), err, start).ok());
  EXPECT_EQ(kept(start, held.conn()), nullptr);
}

}  // namespace
}  // namespace tidemarrow::testing
