/*
 * Checks changes to a person's time zone and to the time their day starts. A day start first
 * passes checks that need no database, then the person is looked up, the decided right is
 * followed, and the stored history is compared. The fixture's re-plan hooks write a line into
 * calls_, which shows what ran, in what order and with which times. A failed change must leave
 * both the table and the calendar in memory as they were.
 */
#include "ops/people/people_zones.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/people_fixture.hh"
#include "support/test_calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using db::ZoneChange;
using testing::add_person;
using testing::add_team;
using testing::text_at;

// Midnight of 4 March 2026 in milliseconds; with now at 10:00, a start today can be past or ahead.
const std::int64_t kToday = day_index_from_civil({2026, 3, 4}) * kDayMs;
const std::int64_t kNow = kToday + 10 * kHourMs;
constexpr std::int64_t kH = kHourMs;

// Who may change whom is decided by the rights before the operation runs
// (see the role decisions' tests); most cases here are allowed.
constexpr ZoneChange kAllowed = ZoneChange::Allowed;

class Zones : public ::testing::Test {
 protected:
  void SetUp() override {
    add_team(db_, "t1", "One", 0);
    add_team(db_, "t2", "Two", 1);
    add_person(db_, testing::person("p").team("t1"));
    // A call without a person is recorded as "all", so it can't pass for one about p.
    replan_.relay_offline_slots = [this](db::Connection&, std::optional<std::string_view> person, ZonedMs now) {
      calls_.push_back("relay " + std::string(person.value_or("all")) + " " + std::to_string(now.ms()));
      return Status{};
    };
    replan_.check_eight_hour_days = [this](db::Connection&, ZonedMs now) {
      calls_.push_back("check " + std::to_string(now.ms()));
      return Status{};
    };
    replan_.relay_person_offline = [this](db::Connection&, std::string_view person, ZonedMs from, ZonedMs now) {
      calls_.push_back("person " + std::string(person) + " " + std::to_string(from.ms()) + " " +
                       std::to_string(now.ms()));
      return Status{};
    };
  }

  // The day and the offset as counts of milliseconds.
  Result<TimelineSnapshot> day_start(std::int64_t from, std::int64_t offset, ZoneChange change = kAllowed) {
    return db::db_set_assignee_day_start(db_.state(), "p", ZonedMs(from), Duration(offset), change, replan_,
                                         db::kWholeSnapshot, clocks_);
  }
  // This writes only the column, as [day, offset] pairs in milliseconds; a test that needs day
  // starts in the calendar sets them through cal.
  void store_anchors(std::string_view json) {
    testing::run_sql(db_, "UPDATE assignees SET day_anchors = '" + std::string(json) + "' WHERE id = 'p'");
  }
  std::string stored_anchors() { return *text_at(db_, "SELECT day_anchors FROM assignees WHERE id = ?1", "p"); }

  testing::TestDatabase db_;
  // cal is made from db_, and members are built in the order of declaration, so db_ must stay
  // above it.
  testing::TestCalendar cal = db_.calendar();
  db::Clocks clocks_ = testing::fixed_clocks(1'000, kNow);
  db::OfflineRelay replan_;
  std::vector<std::string> calls_;
};

// A missing person is reported before the right is looked at: "nobody" with NotAllowed still gets
// "Person not found".
TEST_F(Zones, TheDecidedChangeIsFollowedOnceThePersonIsFound) {
  const std::string not_allowed = "Only the team lead or the general admin can change a time zone";
  const struct {
    std::string_view person;
    ZoneChange change;
    std::string error;  // "" = allowed
  } cases[] = {
      {"p", ZoneChange::Allowed, ""},
      {"p", ZoneChange::NotAllowed, not_allowed},
      {"p", ZoneChange::UnknownPerson, "Unknown person"},
      {"nobody", ZoneChange::Allowed, "Person not found"},
      {"nobody", ZoneChange::NotAllowed, "Person not found"},
  };
  for (const auto& c : cases) {
    auto zone = db::db_set_assignee_time_zone(db_.state(), c.person, "Europe/Paris", c.change, replan_,
                                              db::kWholeSnapshot, clocks_);
    EXPECT_EQ(zone.ok() ? "" : zone.error_text(), c.error) << c.person;
    // Three days ahead at 09:00 passes the checks made without the database, so the person and the
    // right decide the result.
    auto start = db::db_set_assignee_day_start(db_.state(), c.person, ZonedMs(kToday + 3 * kDayMs), Duration(9 * kH),
                                               c.change, replan_, db::kWholeSnapshot, clocks_);
    EXPECT_EQ(start.ok() ? "" : start.error_text(), c.error) << c.person;
  }
  // Only the allowed change was written.
  EXPECT_EQ(text_at(db_, "SELECT time_zone FROM assignees WHERE id = ?1", "p"), "Europe/Paris");
  // The checks that need no database still come first.
  EXPECT_EQ(day_start(kToday - 1, 9 * kH, ZoneChange::NotAllowed).error_text(), "You can't change the past");
}

TEST_F(Zones, TimeZoneIsTrimmedStoredAndLookedUp) {
  auto unknown = db::db_set_assignee_time_zone(db_.state(), "p", " Mars/Olympus ", kAllowed, replan_, db::kWholeSnapshot, clocks_);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error_text().rfind("Unknown time zone Mars/Olympus: ", 0), 0u) << unknown.error_text();

  ASSERT_TRUE(db::db_set_assignee_time_zone(db_.state(), "p", "  Europe/Lisbon ", kAllowed, replan_, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(text_at(db_, "SELECT time_zone FROM assignees WHERE id = ?1", "p"), "Europe/Lisbon");
  ASSERT_TRUE(cal.get().person_zone("p").has_value());
  EXPECT_EQ(cal.get().person_zone("p")->name(), "Europe/Lisbon");
  // Without day starts nothing is re-planned.
  EXPECT_TRUE(calls_.empty());

  // A day start in the calendar makes the next zone change re-plan; the change above had none and
  // called no hook.
  cal.set_day_anchors("p", testing::anchors({{kToday, 9 * kH}}));
  // White space alone trims to an empty name, which takes the person's own zone away.
  ASSERT_TRUE(db::db_set_assignee_time_zone(db_.state(), "p", " \t", kAllowed, replan_, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(text_at(db_, "SELECT time_zone FROM assignees WHERE id = ?1", "p"), "");
  EXPECT_FALSE(cal.get().person_zone("p").has_value());
  EXPECT_EQ(calls_, (std::vector<std::string>{"relay p " + std::to_string(kNow), "check " + std::to_string(kNow)}));
}

TEST_F(Zones, DayStartChecksThatNeedNoDatabase) {
  // A full day lies just past the last valid start, 23:45; the second value is negative and the
  // third isn't on a quarter hour.
  for (const std::int64_t bad : {kDayMs, -kQuantumMs, std::int64_t{1}}) {
    EXPECT_EQ(day_start(kToday + kDayMs, bad).error_text(),
              "The day must start at a quarter hour between 00:00 and 23:45")
        << bad;
  }
  // One millisecond before midnight is already yesterday. The extreme values below must get an
  // ordinary refusal too, with no overflow on the way.
  EXPECT_EQ(day_start(kToday - 1, 9 * kH).error_text(), "You can't change the past");
  EXPECT_EQ(day_start(INT64_MIN, 9 * kH).error_text(), "You can't change the past");
  EXPECT_EQ(day_start(INT64_MAX, 9 * kH).error_text(), "That day is too far ahead");
  // Any moment of a day counts as that day: today is never the past.
  EXPECT_EQ(db::db_set_assignee_day_start(db_.state(), "nobody", ZonedMs(kToday + kDayMs + 5),
                                          Duration(23 * kH + 45 * kMinuteMs), kAllowed, replan_, db::kWholeSnapshot,
                                          clocks_)
                .error_text(),
            "Person not found");
  // Without stored starts the day begins at midnight, so an offset of 0 is what already holds.
  EXPECT_EQ(day_start(kToday + 2 * kDayMs + 123, 0).error_text(),
            "The day already starts at 00:00 from that day: nothing to change");
}

TEST_F(Zones, DayStartMergesIntoTheHistory) {
  const std::int64_t d1 = kToday - 5 * kDayMs;
  const std::int64_t d3 = kToday + 2 * kDayMs;
  const std::int64_t d5 = kToday + 4 * kDayMs;
  // The later day is stored first, so the merge can't rely on the stored order: d1 starts at
  // 09:00, d5 at 10:00.
  store_anchors("[[" + std::to_string(d5) + ",36000000],[" + std::to_string(d1) + ",32400000]]");

  // The same start as in force: nothing added, the later change dropped.
  ASSERT_TRUE(day_start(d3 + kHourMs, 9 * kH).ok());
  // On d3 the 09:00 from d1 is in force, so d3 needs no pair of its own. Dropping d5 is what makes
  // this call a change.
  EXPECT_EQ(stored_anchors(), "[[" + std::to_string(d1) + ",32400000]]");
  EXPECT_EQ(cal.get().day_anchors_of("p"), testing::anchors({{d1, 9 * kH}}));

  // The same start again has nothing to add and nothing later to drop, so it is refused.
  EXPECT_EQ(day_start(d3, 9 * kH).error_text(), "The day already starts at 09:00 from that day: nothing to change");

  // A new start from a later day replaces everything from that day on.
  ASSERT_TRUE(day_start(d3, 8 * kH + 30 * kMinuteMs).ok());
  ASSERT_TRUE(day_start(d3, 7 * kH).ok());
  EXPECT_EQ(stored_anchors(), "[[" + std::to_string(d1) + ",32400000],[" + std::to_string(d3) + ",25200000]]");

  // Back to midnight from a future day that held the only anchor: "[]".
  store_anchors("[[" + std::to_string(d3) + ",32400000]]");
  // With no earlier pair midnight is the default, so the pair goes away instead of becoming one
  // with offset 0.
  ASSERT_TRUE(day_start(d3, 0).ok());
  EXPECT_EQ(stored_anchors(), "[]");
}

TEST_F(Zones, DayStartRefusesAWorkdayThatHasBegunOrAStartThatPassed) {
  // Today's day started at 09:00; it is 10:00.
  store_anchors("[[" + std::to_string(kToday - kDayMs) + ",32400000]]");
  // 11:00 is still ahead, but the workday it would move began at 09:00, and that is enough to
  // refuse it.
  EXPECT_EQ(day_start(kToday, 11 * kH).error_text(),
            "That workday has already started: its start is in the past and can't change. Choose a later day");

  // Today's day starts at noon; 09:30 has passed.
  store_anchors("[[" + std::to_string(kToday - kDayMs) + ",43200000]]");
  // The workday begins at 12:00 and hasn't started, so the requested time decides: 09:30 is before
  // 10:00.
  EXPECT_EQ(day_start(kToday, 9 * kH + 30 * kMinuteMs).error_text(),
            "09:30 on that day has already passed: choose a later time or a later day");
  EXPECT_TRUE(calls_.empty());

  // A start still ahead today is accepted.
  ASSERT_TRUE(day_start(kToday, 11 * kH).ok());
}

TEST_F(Zones, DayStartReplansFromAfterTheCurrentDay) {
  const std::int64_t later = kToday + 3 * kDayMs;
  ASSERT_TRUE(day_start(later, 9 * kH).ok());
  const std::string now = std::to_string(kNow);
  // The person hook runs first, from the moment the new start takes effect: three days ahead at
  // 09:00. Until then the old midnight start holds. The other hooks get only now.
  EXPECT_EQ(calls_, (std::vector<std::string>{"person p " + std::to_string(later + 9 * kH) + " " + now,
                                              "relay p " + now, "check " + now}));

  // Tomorrow at 06:00: the current day (begun at midnight) ends at 06:00.
  calls_.clear();
  ASSERT_TRUE(day_start(kToday + kDayMs, 6 * kH).ok());
  EXPECT_EQ(calls_.front(), "person p " + std::to_string(kToday + kDayMs + 6 * kH) + " " + now);
}

TEST_F(Zones, AChangeWhoseRePlanFailsHalfWayLeavesTheFileAndTheCalendarAsTheyWere) {
  // A start at midnight moves no hours but still counts as a day start; without one the zone
  // change would call no hook and couldn't fail.
  store_anchors("[[0,0]]");
  cal.set_day_anchors("p", testing::anchors({{0, 0}}));
  // This hook runs after the others, so its failure comes late, and its own update of the name
  // must be undone as well.
  replan_.check_eight_hour_days = [](db::Connection& conn, ZonedMs) -> Status {
    // The step before it wrote; this one fails.
    TRY(conn.execute("UPDATE assignees SET name = 'changed by the re-plan' WHERE id = 'p'"));
    return make_error("disk on fire");
  };
  // The address is kept, not a copy, so a new calendar with equal contents in another place would
  // fail the comparison.
  const TeamCalendar* before = &cal.get();
  const std::vector<std::pair<const char*, std::function<Result<TimelineSnapshot>()>>> changes = {
      {"zone", [&] { return db::db_set_assignee_time_zone(db_.state(), "p", "Europe/Lisbon", kAllowed, replan_,
                                                           db::kWholeSnapshot, clocks_); }},
      {"day start", [&] { return day_start(kToday + 3 * kDayMs, 9 * kH); }},
  };
  // Both changes run on the same person, so the second also starts from what the first failure
  // left.
  for (const auto& [name, change] : changes) {
    auto failed = change();
    ASSERT_FALSE(failed.ok()) << name;
    EXPECT_EQ(failed.error_text(), "disk on fire") << name;
    EXPECT_EQ(text_at(db_, "SELECT time_zone FROM assignees WHERE id = ?1", "p"), "") << name;
    EXPECT_EQ(stored_anchors(), "[[0,0]]") << name;
    EXPECT_NE(text_at(db_, "SELECT name FROM assignees WHERE id = ?1", "p"), "changed by the re-plan") << name;
    EXPECT_EQ(&cal.get(), before) << name;  // the very calendar that was in force
  }
}

}  // namespace
}  // namespace tidemarrow
