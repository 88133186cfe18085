// The last instant a slot may reach: its end must still be a time of the
// year 9999, which every reader reads back; a stored time that does not
// read is an error, never the start of 1970.

#include <gtest/gtest.h>

#include "ops/slots/create_slot.hh"
#include "store/slot_queries.hh"
#include "support/slot_command_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// 9999-12-31T22:00 and 9999-06-01T00:00, zoned.
constexpr ZonedMs kLastEveningMs(253'402'293'600'000);
constexpr ZonedMs kLastJuneMs(253'389'139'200'000);
constexpr Duration kYearMs = 365 * kOneDay;

class SlotEndBoundsTest : public SlotCommandTest {
 protected:
  Result<TimelineSnapshot> create_at(ZonedMs start, Duration length) {
    NewSlotRequest request;
    request.assignee_id = "P";
    request.partial.duration_ms = length;
    request.start_ms = start;
    return db_create_slot(state(), request, nobody_signed_in(), at_d(8), clocks());
  }
};

TEST_F(SlotEndBoundsTest, ACreatedSlotThatWouldEndAfter9999IsRefused) {
  for (const auto& [start, length] : {std::pair{kLastEveningMs, 4 * kOneHour}, std::pair{kLastJuneMs, kYearMs}}) {
    SCOPED_TRACE(start.ms());
    auto answer = create_at(start, length);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error_text(), "A slot can't end after the year 9999");
    EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 0);
  }
  ASSERT_TRUE(create_at(kLastEveningMs, 105 * kOneMinute).ok());
  const std::vector<Slot> made = row("row-P");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(testing::text_of(made[0].start_at), "9999-12-31T22:00:00.000Z");
  EXPECT_EQ(testing::text_of(made[0].end_at), "9999-12-31T23:45:00.000Z");
}

TEST_F(SlotEndBoundsTest, ARowWithATimeThatDoesNotReadIsNotLaidOutAt1970) {
  put(slot_at("odd", at_d(9), kHourMs));
  sql("UPDATE slots SET start_at = 'soon' WHERE id = 'odd'");
  auto answer = create_at(at_d(12), kOneHour);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), "A stored slot time can't be read");
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 1);
  EXPECT_EQ(text("SELECT start_at FROM slots WHERE id = ?1", "odd"), "soon");
  auto held = state().lock();
  auto read = db::slot_by_id(held.conn(), "odd");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error_text(), "A stored slot time can't be read");
}

}  // namespace
}  // namespace tidemarrow::db
