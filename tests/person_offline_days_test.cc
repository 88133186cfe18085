/*
 * Checks how one person's offline slots are dropped from an instant on and the coming days laid
 * again. Slots and per-day meta keys are stored first, relay_person_offline runs under the lock,
 * and both tables are then read back.
 */
#include "ops/offline/person_offline_days.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::testing {
namespace {

// The non-empty delta matters: the queries below use it to count laid slots.
Slot offline(std::string id, ZonedMs start, std::int64_t length) {
  Slot s = slot_at(std::move(id), start, length, SlotStatus::Blocked);
  s.title = "Offline";
  s.delta = "lunch";
  return s;
}

class PersonOfflineDays : public SlotCommandTest {};

TEST_F(PersonOfflineDays, DropsOfflineFromInstantAndLaysComingDaysAgain) {
  // It starts one millisecond before the instant and runs past it, so the start decides, not the
  // end.
  put(offline("before", at_d(14, 0, 1) - Duration(1), kHourMs));
  put(offline("at-from", at_d(16, 0, 1), kHourMs));
  put(slot_at("work", at_d(12, 0, 1), kHourMs));
  const std::string flex = "flex:row-P:";
  const auto day = [](int days) { return std::to_string(at_d(0, 0, days).ms()); };
  // Three keys name days of row-P; the others have an empty suffix, a suffix that is no number, or
  // another row, and must stay.
  sql("INSERT INTO meta (key, value) VALUES ('" + flex + day(0) + "', '1'), ('" + flex + day(1) + "', '1'), ('" + flex +
      day(2) + "', '1'), ('" + flex + "', '1'), ('" + flex + "abc', '1'), ('flex:row-PX:" + day(2) + "', '1')");
  {
    auto held = state().lock();
    const Status done = db::relay_person_offline(held.conn(), "P", at_d(14, 0, 1), at_d(10, 5));
    ASSERT_TRUE(done.ok()) << done.error_text();
  }
  EXPECT_TRUE(stored("before").has_value());
  EXPECT_FALSE(stored("at-from").has_value());
  EXPECT_TRUE(stored("work").has_value());
  // The day before from's day keeps its key; the other row's key stays.
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'flex:row-P:" + std::to_string(at_d(0, 0, 0).ms()) + "'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key IN ('flex:row-P:', 'flex:row-P:abc')"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 12) = 'flex:row-PX:'"), 1);
  // Thursday was laid again from the default template.
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots WHERE delta != '' AND start_at = '" + text_d(0, 0, 2) + "'"), 1);
}

TEST_F(PersonOfflineDays, PersonWithoutRowsStillLaysTheComingDays) {
  {
    auto held = state().lock();
    // An id without rows doesn't end the call early: row-P still gets its days.
    ASSERT_TRUE(db::relay_person_offline(held.conn(), "nobody", at_d(0, 0, 1), at_d(10, 5)).ok());
  }
  EXPECT_GT(count("SELECT COUNT(*) FROM slots WHERE row_id = 'row-P' AND delta != ''"), 0);
}

}  // namespace
}  // namespace tidemarrow::testing
