/*
 * Checks the two migrations that re-time stored slots, first to 12-hour and then to 24-hour days,
 * together with the completion that adds missing Offline slots after the second. A test writes
 * slots in their old times, sets the day_hours value in meta, runs a migration and compares the
 * rows as joined strings. day_hours links the two steps: it decides which of them act, and each
 * writes its own value on success. The second migration also calls a re-layout callback, which the
 * fixture counts and can make fail.
 */
#include "store/upgrade/day_length_migrations.hh"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "store/meta.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::insert_person;
using testing::must;
using testing::TestDatabase;

// Times of day on 2026-03-02 in the stored form; "+1 00:00" is the next
// midnight.
std::string at(std::string_view hh_mm) {
  // The next midnight needs its own spelling, because as an end of day it belongs to the following
  // date.
  if (hh_mm == "+1 00:00") return "2026-03-03T00:00:00.000Z";
  return "2026-03-02T" + std::string(hh_mm) + ":00.000Z";
}

// 2026-03-02T00:00:00Z in epoch ms, and a time of that day.
constexpr std::int64_t kDay = 1'772'409'600'000;
// Fractions of an hour are cut to whole milliseconds; hours(18) is kDay + 64,800,000.
constexpr std::int64_t hours(double h) { return kDay + static_cast<std::int64_t>(h * 3'600'000); }

// Designated initializers must follow the order of these fields. The default duration is stored
// whatever start and end say, so a different length in a result shows that the migration worked it
// out from the mapped times.
struct StoredSlot {
  std::string id{};
  std::string start_at{};
  std::string end_at{};
  std::int64_t duration_ms = 3'600'000;
  std::string status = "pending";
  std::string delta{};
  std::int64_t done_at = 0;
  std::string deadline_at{};
  std::string row_id = "r";
};

class DayLengthTest : public ::testing::Test {
 protected:
  // add stores its slots under the assignee p, so this person has to be there before the first
  // slot.
  DayLengthTest() { insert_person(conn(), "p"); }

  Connection& conn() { return db_.conn(); }

  // Without a value nothing is written, which leaves the key absent rather than empty.
  void day_hours(std::optional<std::string_view> value) {
    if (value) {
      ASSERT_TRUE(write_meta_value(conn(), "day_hours", *value).ok());
    }
  }

  // The title is T for each slot stored here, which keeps these slots out of added_offline, where
  // rows are picked by the title Offline.
  void add(const StoredSlot& s) {
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, "
                             "start_at, end_at, delta, done_at, deadline_at) VALUES (?1, 'p', ?2, 0, ?3, 'T', ?4, "
                             "?5, ?6, ?7, ?8, ?9)",
                             s.id, s.row_id, s.status, s.duration_ms, s.start_at, s.end_at, s.delta, s.done_at,
                             s.deadline_at)
                    .ok());
  }

  // start|end|duration|done_at|deadline|delta of one slot.
  std::string times_of(std::string_view id) {
    auto stmt = conn()
                    .prepare("SELECT start_at, end_at, duration_ms, done_at, deadline_at, delta FROM slots WHERE id = ?1")
                    .value();
    EXPECT_TRUE(stmt.bind_all(id).ok());
    // A missing slot gives a text that no expected value equals, so the comparison fails with a
    // readable message instead of reading columns of no row.
    if (!*stmt.step()) return "<missing>";
    return *stmt.text(0) + "|" + *stmt.text(1) + "|" + std::to_string(*stmt.integer(2)) + "|" +
           std::to_string(*stmt.integer(3)) + "|" + *stmt.text(4) + "|" + *stmt.text(5);
  }

  // The Offline slots the completion added: kind|start|end|row|length, by start.
  std::vector<std::string> added_offline() {
    std::vector<std::string> out;
    auto stmt = conn()
                    .prepare("SELECT delta, start_at, end_at, duration_ms, length(id), assignee_id, row_id, sort_order, "
                             "status, title, description FROM slots WHERE title = 'Offline' ORDER BY start_at")
                    .value();
    while (*stmt.step()) {
      // The fields that must be the same for each added slot are checked here, inside the loop;
      // the ones that differ go into the returned strings.
      EXPECT_EQ(*stmt.integer(4), 36);  // a UUID
      EXPECT_EQ(*stmt.text(5), "p");
      EXPECT_EQ(*stmt.integer(7), 0);
      EXPECT_EQ(*stmt.text(8), "blocked");
      EXPECT_EQ(*stmt.text(10), "");
      // The start is cut to its time, such as 21:00. The end keeps its day as well, such as
      // 03T00:00, so that midnight at the end of the day differs from midnight at its beginning.
      out.push_back(*stmt.text(0) + "|" + stmt.text(1)->substr(11, 5) + "|" + stmt.text(2)->substr(8, 8) + "|" +
                    *stmt.text(6) + "|" + std::to_string(*stmt.integer(3)));
    }
    return out;
  }

  // The callback counts its calls and answers with relayout_result_, which is a success unless a
  // test replaces it. Messages of the migration end up in err_.
  Status migrate_24() {
    return migrate_to_24_hour_days(
        conn(),
        [this](Connection&) {
          ++relayouts_;
          return relayout_result_;
        },
        err_);
  }

  // An absent key reads as a marker text, so a test can tell a value never written from one that
  // was.
  std::string day_hours_now() { return read_meta_value(conn(), "day_hours").value().value_or("<absent>"); }

  TestDatabase db_;
  std::ostringstream err_;
  int relayouts_ = 0;
  Status relayout_result_;
};

// The first map takes two thirds of the time since midnight: 18:00 becomes 12:00. The second
// halves that time and adds nine hours: 04:00 becomes 2 + 9 = 11:00. Both keep the date.
TEST(DayMapsTest, MapsFollowTheirModels) {
  EXPECT_EQ(map_to_12_hour_day(hours(6)), hours(4));
  EXPECT_EQ(map_to_12_hour_day(hours(18)), hours(12));
  EXPECT_EQ(map_to_24_hour_day(hours(4)), hours(11));
  EXPECT_EQ(map_to_24_hour_day(hours(2)), hours(10));
  EXPECT_EQ(map_to_24_hour_day(hours(0)), hours(9));
  // Before 1970 the day is still the one below: a floor, not a truncation.
  EXPECT_EQ(map_to_24_hour_day(-3'600'000), -86'400'000 + 41'400'000 + 32'400'000);
}

// A slot from 06:00 to 12:00 becomes 04:00 to 08:00, and its length follows as 4 hours, or
// 14,400,000 ms. Done times and deadlines go through the same map.
TEST_F(DayLengthTest, TwelveHourMigrationReTimesSlotsDoneTimesAndDeadlines) {
  add({.id = "six-to-noon", .start_at = at("06:00"), .end_at = at("12:00"), .done_at = hours(18),
       .deadline_at = at("09:00")});
  // The end is measured from the midnight of the start's day: 24 hours become 16, giving 16:00.
  // Mapped by its own date, it would stay at the next midnight. The deadline lies on a midnight,
  // which maps to itself, and is rewritten with milliseconds.
  add({.id = "whole-day", .start_at = at("00:00"), .end_at = at("+1 00:00"),
       .deadline_at = "2026-03-05T00:00:00Z"});
  // One minute would shrink to 40 seconds, so the length is raised to a quarter hour, 900,000 ms.
  // The negative done time comes out as 0.
  add({.id = "one-minute", .start_at = at("12:00"), .end_at = at("12:01"), .done_at = -5});
  // An end that does not parse leaves start, end and length as stored, and a deadline that does
  // not parse keeps its text.
  add({.id = "no-end", .start_at = at("06:00"), .end_at = "later", .deadline_at = "Friday"});
  ASSERT_TRUE(migrate_to_12_hour_days(conn()).ok());
  EXPECT_EQ(times_of("six-to-noon"), at("04:00") + "|" + at("08:00") + "|14400000|" + std::to_string(hours(12)) +
                                         "|" + at("06:00") + "|");
  EXPECT_EQ(times_of("whole-day"), at("00:00") + "|" + at("16:00") + "|57600000|0|2026-03-05T00:00:00.000Z|");
  EXPECT_EQ(times_of("one-minute"), at("08:00") + "|" + at("08:15") + "|900000|0||");
  EXPECT_EQ(times_of("no-end"), at("06:00") + "|later|3600000|0|Friday|");
  EXPECT_EQ(day_hours_now(), "12");
}

// Pending slots and blocked slots without a delta have both ends mapped. Slots with a delta are
// Offline parts with rules of their own, and their kind is derived again from their times,
// whatever the stored delta says.
TEST_F(DayLengthTest, TwentyFourHourMigrationReTimesEachKindOfSlot) {
  day_hours("12");
  add({.id = "pending", .start_at = at("04:00"), .end_at = at("08:00"), .done_at = hours(2),
       .deadline_at = at("12:00")});
  // Twenty minutes are halved to ten and then raised to the quarter-hour minimum. The deadline at
  // midnight stays there instead of moving to 09:00.
  add({.id = "short", .start_at = at("04:00"), .end_at = at("04:20"), .deadline_at = "2026-03-05T00:00:00.000Z"});
  // The stored delta says lunch, but a start at midnight makes this a morning slot. Its start is
  // kept and just the end is mapped: 02:00 becomes 1 + 9 = 10:00.
  add({.id = "morning", .start_at = at("00:00"), .end_at = at("02:00"), .status = "blocked", .delta = "lunch",
       .row_id = "a"});
  // An end at the next midnight makes an evening slot: the start maps from 22:00 to 20:00 and the
  // end stays at midnight, which gives 4 hours.
  add({.id = "evening", .start_at = at("22:00"), .end_at = at("+1 00:00"), .status = "blocked", .delta = "x",
       .row_id = "b"});
  // Touching neither midnight, this is a lunch. Its start maps from 10:00 to 14:00 and its length
  // is halved to 30 minutes.
  add({.id = "lunch", .start_at = at("10:00"), .end_at = at("11:00"), .status = "blocked", .delta = "morning",
       .row_id = "c"});
  // A slot of no length at midnight also counts as a morning, so its end maps from 00:00 to 09:00
  // and it gains nine hours.
  add({.id = "zero", .start_at = at("00:00"), .end_at = at("00:00"), .status = "blocked", .delta = "evening",
       .row_id = "d"});
  // A blocked slot without a delta that covers the whole day keeps covering it; mapping its start
  // would have moved it to 09:00.
  add({.id = "blocked-day", .start_at = at("00:00"), .end_at = at("+1 00:00"), .status = "blocked"});
  add({.id = "blocked", .start_at = at("06:00"), .end_at = at("12:00"), .status = "blocked"});
  ASSERT_TRUE(migrate_24().ok());
  EXPECT_EQ(times_of("pending"), at("11:00") + "|" + at("13:00") + "|7200000|" + std::to_string(hours(10)) + "|" +
                                     at("15:00") + "|");
  EXPECT_EQ(times_of("short"), at("11:00") + "|" + at("11:15") + "|900000|0|2026-03-05T00:00:00.000Z|");
  EXPECT_EQ(times_of("morning"), at("00:00") + "|" + at("10:00") + "|36000000|0||morning");
  EXPECT_EQ(times_of("evening"), at("20:00") + "|" + at("+1 00:00") + "|14400000|0||evening");
  EXPECT_EQ(times_of("lunch"), at("14:00") + "|" + at("14:30") + "|1800000|0||lunch");
  EXPECT_EQ(times_of("zero"), at("00:00") + "|" + at("09:00") + "|32400000|0||morning");
  EXPECT_EQ(times_of("blocked-day"), at("00:00") + "|" + at("+1 00:00") + "|86400000|0||");
  EXPECT_EQ(times_of("blocked"), at("12:00") + "|" + at("15:00") + "|10800000|0||");
  EXPECT_EQ(day_hours_now(), "24");
  EXPECT_EQ(relayouts_, 1);
}

// By default the morning slot runs from 00:00 to 09:00 and the evening slot from 21:00 to
// midnight. A task reaching into either cuts it short: one from 20:45 for 45 minutes moves the
// evening's start to 21:30. A task from 00:10 leaves just ten minutes before it, and no morning
// slot is added; one running past midnight leaves no evening.
TEST(DayLengthCompletionTest, DaysOfflineSlotsAreCompletedAroundWhatTheRowHolds) {
  struct Case {
    std::string name;
    std::vector<StoredSlot> extra;  // times as they stand after the re-timing
    std::vector<std::string> expected;
  };
  // An end that does not parse keeps a slot where it is and still counts it.
  const auto task = [](std::string id, std::string start, std::int64_t minutes) {
    return StoredSlot{.id = std::move(id), .start_at = std::move(start), .end_at = "-", .duration_ms = minutes * 60'000};
  };
  const std::string lunch = "lunch|14:00|02T14:30|r";
  const std::vector<Case> cases = {
      {"only a lunch", {}, {"morning|00:00|02T09:00|r", lunch, "evening|21:00|03T00:00|r"}},
      {"task in the morning", {task("t", at("08:00"), 120)}, {"morning|00:00|02T08:00|r", lunch,
                                                               "evening|21:00|03T00:00|r"}},
      {"task over 21:00", {task("t", at("20:45"), 45)}, {"morning|00:00|02T09:00|r", lunch,
                                                          "evening|21:30|03T00:00|r"}},
      {"task past midnight", {task("t", at("23:50"), 40)}, {"morning|00:00|02T09:00|r", lunch}},
      {"task from 08:50", {task("t", at("08:50"), 70)}, {"morning|00:00|02T08:50|r", lunch,
                                                          "evening|21:00|03T00:00|r"}},
      {"task from 00:10", {task("t", at("00:10"), 50)}, {lunch, "evening|21:00|03T00:00|r"}},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    insert_person(db.conn(), "p");
    ASSERT_TRUE(write_meta_value(db.conn(), "day_hours", "12").ok());
    std::vector<StoredSlot> slots = c.extra;
    // The lunch gives the day an Offline slot to complete around; it is stored in the old times
    // and moves to 14:00, unlike the tasks.
    slots.push_back({.id = "lunch", .start_at = at("10:00"), .end_at = at("11:00"), .status = "blocked",
                     .delta = "lunch"});
    for (const StoredSlot& s : slots) {
      ASSERT_TRUE(db.conn()
                      .execute("INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, "
                               "start_at, end_at, delta) VALUES (?1, 'p', ?2, 0, ?3, ?4, ?5, ?6, ?7, ?8)",
                               s.id, s.row_id, s.status, s.delta.empty() ? "T" : "Offline", s.duration_ms,
                               s.start_at, s.end_at, s.delta)
                      .ok());
    }
    std::ostringstream err;
    // An empty callback is accepted: the migration succeeds without a re-layout.
    ASSERT_TRUE(migrate_to_24_hour_days(db.conn(), {}, err).ok()) << c.name;
    std::vector<std::string> got;
    auto stmt = db.conn()
                    .prepare("SELECT delta, start_at, end_at, row_id FROM slots WHERE delta != '' ORDER BY start_at")
                    .value();
    // The filter on delta drops the tasks, so the lunch and the slots added around it remain, in
    // order of start.
    while (*stmt.step()) {
      got.push_back(*stmt.text(0) + "|" + stmt.text(1)->substr(11, 5) + "|" + stmt.text(2)->substr(8, 8) + "|" +
                    *stmt.text(3));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(DayLengthTest, AnOfflineSlotNeverRunsPastTheMidnightAfterItsStart) {
  day_hours("12");
  // Starting at midnight, both read as a morning slot, whose end the map
  // would put at 09:00 of the next day or later.
  add({.id = "whole-day", .start_at = at("00:00"), .end_at = at("+1 00:00"), .status = "blocked", .delta = "x",
       .row_id = "a"});
  add({.id = "two-days", .start_at = at("00:00"), .end_at = "2026-03-04T00:00:00.000Z", .status = "blocked",
       .delta = "x", .row_id = "b"});
  // A lunch slot whose half length would reach the next day.
  add({.id = "long-lunch", .start_at = at("10:00"), .end_at = "2026-03-04T10:00:00.000Z", .status = "blocked",
       .delta = "x", .row_id = "c"});
  // The long lunch lasts 48 hours, so half of it from 14:00 would end at 14:00 on the next day.
  // Cut at midnight, it keeps 10 hours, or 36,000,000 ms.
  ASSERT_TRUE(migrate_24().ok());
  EXPECT_EQ(times_of("whole-day"), at("00:00") + "|" + at("+1 00:00") + "|86400000|0||morning");
  EXPECT_EQ(times_of("two-days"), at("00:00") + "|" + at("+1 00:00") + "|86400000|0||morning");
  EXPECT_EQ(times_of("long-lunch"), at("14:00") + "|" + at("+1 00:00") + "|36000000|0||lunch");
  // The whole day is Offline already: no evening slot is added beside it.
  EXPECT_EQ(added_offline(), (std::vector<std::string>{"morning|00:00|02T09:00|c|32400000"}));
}

// Completion adds only what is lacking, so a row that has both a morning and an evening stays as
// it is.
TEST_F(DayLengthTest, DayWithMorningAndEveningOrWithoutARowGetsNothing) {
  day_hours("12");
  add({.id = "m", .start_at = at("00:00"), .end_at = at("02:00"), .status = "blocked", .delta = "morning"});
  add({.id = "e", .start_at = at("22:00"), .end_at = at("+1 00:00"), .status = "blocked", .delta = "evening"});
  // This slot has a delta but an empty row id, so there is no row to complete, and the count below
  // stays at three.
  add({.id = "rowless", .start_at = at("10:00"), .end_at = at("11:00"), .status = "blocked", .delta = "lunch",
       .row_id = ""});
  ASSERT_TRUE(migrate_24().ok());
  EXPECT_EQ(conn().query_one("SELECT COUNT(*) FROM slots", [](const Statement& r) { return r.integer(0); }).value(),
            3);
}

TEST_F(DayLengthTest, AddedOfflineSlotsAreWholeRecords) {
  day_hours("12");
  add({.id = "lunch", .start_at = at("10:00"), .end_at = at("11:00"), .status = "blocked", .delta = "lunch"});
  // The retitled lunch still leads to its day being completed, so completion does not depend on
  // the title Offline.
  must(conn(), "UPDATE slots SET title = 'Delta' WHERE id = 'lunch'");
  ASSERT_TRUE(migrate_24().ok());
  EXPECT_EQ(added_offline(), (std::vector<std::string>{"morning|00:00|02T09:00|r|32400000",
                                                       "evening|21:00|03T00:00|r|10800000"}));
}

// Both migrations are called in order on a fresh database for each stored value. A value of 24
// makes both do nothing, 12 skips the first, and 8 or no value lets both run.
TEST_F(DayLengthTest, DayHoursDecidesWhichMigrationsRun) {
  struct Case {
    std::optional<std::string_view> stored;
    std::string expected_start;  // of a slot stored from 06:00
    int relayouts;
  };
  const std::vector<Case> cases = {
      {"24", at("06:00"), 0},
      {"12", at("12:00"), 1},   // 24-hour map only
      {"8", at("11:00"), 1},    // 06:00 -> 04:00 -> 11:00
      {std::nullopt, at("11:00"), 1},
  };
  for (const Case& c : cases) {
    TestDatabase db;
    insert_person(db.conn(), "p");
    if (c.stored) {
      ASSERT_TRUE(write_meta_value(db.conn(), "day_hours", *c.stored).ok());
    }
    ASSERT_TRUE(db.conn()
                    .execute("INSERT INTO slots (id, assignee_id, sort_order, status, title, duration_ms, start_at, "
                             "end_at) VALUES ('s', 'p', 0, 'pending', 'T', 3600000, ?1, ?2)",
                             at("06:00"), at("07:00"))
                    .ok());
    int relayouts = 0;
    std::ostringstream err;
    // This one has to come first: it leaves 12 in day_hours, from which the second then continues.
    ASSERT_TRUE(migrate_to_12_hour_days(db.conn()).ok());
    ASSERT_TRUE(migrate_to_24_hour_days(
                    db.conn(),
                    [&](Connection&) {
                      ++relayouts;
                      return Status{};
                    },
                    err)
                    .ok());
    EXPECT_EQ(db.conn().query_one("SELECT start_at FROM slots", [](const Statement& r) { return r.text(0); }).value(),
              c.expected_start)
        << c.stored.value_or("<absent>");
    EXPECT_EQ(relayouts, c.relayouts);
    EXPECT_EQ(read_meta_value(db.conn(), "day_hours").value(), std::optional<std::string>("24"));
  }
}

// A migration is all or nothing: when one row is refused, the other row and day_hours must keep
// their old values.
TEST_F(DayLengthTest, FailedStatementLeavesTheFileAsItWas) {
  add({.id = "a", .start_at = at("06:00"), .end_at = at("07:00")});
  add({.id = "b", .start_at = at("08:00"), .end_at = at("09:00")});
  const std::string a_before = times_of("a");
  // The trigger refuses any update of slot b, so each migration fails partway through the slots,
  // with the trigger's own text as its error.
  must(conn(),
       "CREATE TRIGGER refuse_b BEFORE UPDATE ON slots WHEN OLD.id = 'b' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const Status twelve = migrate_to_12_hour_days(conn());
  ASSERT_FALSE(twelve.ok());
  EXPECT_EQ(twelve.error_text(), "refused");
  EXPECT_EQ(times_of("a"), a_before);
  EXPECT_EQ(day_hours_now(), "<absent>");

  day_hours("12");
  const Status twenty_four = migrate_24();
  ASSERT_FALSE(twenty_four.ok());
  EXPECT_EQ(times_of("a"), a_before);
  EXPECT_EQ(day_hours_now(), "12");
  // The re-layout is not tried when the re-timing failed, and no transaction may stay open on the
  // connection.
  EXPECT_EQ(relayouts_, 0);
  EXPECT_FALSE(conn().in_transaction());
}

// The re-layout is an extra step after the change. Its failure goes to the error stream as one
// line, while the new times and the value 24 stay stored.
TEST_F(DayLengthTest, FailedReLayoutAfterTheChangeIsPrintedAndTheMigrationStands) {
  add({.id = "a", .start_at = at("06:00"), .end_at = at("07:00")});
  day_hours("12");
  relayout_result_ = make_error("Can't place it there — it would overlap");
  ASSERT_TRUE(migrate_24().ok());
  EXPECT_EQ(err_.str(), "layout after the 24-hour change skipped: Can't place it there — it would overlap\n");
  EXPECT_EQ(day_hours_now(), "24");
  // A time in the stored form has 24 characters, so this takes the start alone: 06:00 maps to 3 +
  // 9 = 12:00.
  EXPECT_EQ(times_of("a").substr(0, 24), at("12:00"));
}

}  // namespace
}  // namespace tidemarrow::db
