/*
 * Drives the team-wide settings against a database file and checks what they leave in the meta
 * table, the slots and the calendar in force. The Offline re-layout is replaced by small sets of
 * callbacks that record their calls, write a slot or fail, so the order of the steps and the
 * rollback can be seen without the real services. A change that re-lays rows writes its setting,
 * runs the steps in the same transaction and only then shows the new calendar to others; a failed
 * step takes all of it back. Both clocks are fixed, so stamps and windows have exact values.
 */
#include "ops/settings/team_settings.hh"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_mapping.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "support/db_fixture.hh"
#include "support/scheduling_fixtures.hh"

namespace tidemarrow::db {
namespace {

using namespace testing_rows;
using testing::must;
using testing::TestDatabase;

// Wednesday 2026-01-07 10:00 in the app zone.
const ZonedMs kNow = testing::zoned("2026-01-07T10:00:00.000Z");
const ZonedMs kToday = testing::zoned("2026-01-07T00:00:00.000Z");
constexpr UtcMs kStampMs{1'767'780'000'000};
// The two clocks serve different ends: the UTC one gives the updated_at stamp, the zoned one the
// "now" of changes that take none as an argument, such as work weekends. The holiday change is
// handed kNow directly.
Clocks fixed_clocks() { return Clocks{[] { return kStampMs; }, [] { return kNow; }}; }

// Records the calls the settings make of the Offline re-layout services.
struct HookLog {
  // One line of text per call, in the order made, so a single comparison checks the steps, their
  // order and their arguments.
  std::vector<std::string> calls;
  bool in_transaction_during_first_rows = false;

  // The callbacks keep a pointer to this log, so it must outlive the command they are passed to.
  // No one-pass step is set, which is why the settings call the single steps recorded here.
  OfflineRelay hooks() {
    OfflineRelay h;
    // No person means the whole team and is logged as "all".
    h.relay_offline_slots = [this](Connection&, std::optional<std::string_view> person, ZonedMs now) {
      calls.push_back("relay " + std::string(person.value_or("all")) + " " + std::to_string(now.ms()));
      return Status();
    };
    h.check_eight_hour_days = [this](Connection&, ZonedMs now) {
      calls.push_back("eight-hour " + std::to_string(now.ms()));
      return Status();
    };
    // Also notes whether a transaction is open at the time of the call, since a step run outside
    // the change's own transaction could not be rolled back with it.
    h.relay_offline_first_rows = [this](Connection& conn, ZonedMs from, ZonedMs to, bool skip) {
      in_transaction_during_first_rows = conn.in_transaction();
      calls.push_back("first-rows " + std::to_string(from.ms()) + " " + std::to_string(to.ms()) + (skip ? " skip" : ""));
      return Status();
    };
    return h;
  }
};

// Month comes before day on both ends: range(12, 24, 1, 6) runs from 24 December to 6 January.
HolidayRange range(std::uint32_t fm, std::uint32_t fd, std::uint32_t tm, std::uint32_t td) {
  return HolidayRange{fm, fd, tm, td};
}

class TeamSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbState::Lock held = db_.state().lock();
    testing::insert_person(held.conn(), "p1");
  }
  // Runs f with the state's lock held for just that call and hands back its result. The commands
  // under test are called outside it, as they are given the state and not a connection.
  template <class F>
  decltype(auto) with_conn(F f) {
    DbState::Lock held = db_.state().lock();
    return f(held.conn());
  }
  // An empty optional means the key has no row, which is how the tests tell a setting never
  // written from one written as "0".
  std::optional<std::string> meta(std::string_view key) {
    return with_conn([&](Connection& c) { return *read_meta_value(c, key); });
  }
  void set_meta(std::string_view key, std::string_view value) {
    with_conn([&](Connection& c) { ASSERT_TRUE(write_meta_value(c, key, value).ok()); });
  }
  void store(const Slot& s) {
    with_conn([&](Connection& c) { ASSERT_TRUE(insert_slot(c, s, s.row_id).ok()); });
  }
  // Reads the slot again from the table, so a check sees what was stored and not the object a test
  // still holds. The id must exist.
  Slot stored(std::string_view id) {
    return with_conn([&](Connection& c) { return *slot_by_id(c, id); });
  }
  std::string text_of(std::string_view sql) {
    return with_conn([&](Connection& c) { return *c.query_one(sql, [](const Statement& r) { return r.text(0); }); });
  }
  std::int64_t integer_of(std::string_view sql) {
    return with_conn([&](Connection& c) { return *c.query_one(sql, [](const Statement& r) { return r.integer(0); }); });
  }

  TestDatabase db_;
  // Initialised from db_, so it must stay declared after it. Tests read it again after a change to
  // see the calendar then in force.
  testing::TestCalendar cal = db_.calendar();
};

// ---- planning edge -----------------------------------------------------------

TEST_F(TeamSettingsTest, ThePlanningEdgeReadsBackOnlyAsAWholeMinuteOfTheDay) {
  // Must come before the first set_meta, as it checks the default used when nothing is stored: 840
  // minutes, which is 14:00.
  EXPECT_EQ(db_get_planning_edge(db_.state()), 840);  // no row
  // Text that is no minute from 0 to 1439 falls back to 840 and is not clamped: "1440" is one past
  // 23:59, and the twenty-digit number is too large for 64 bits. A leading plus sign is read, but
  // a plus sign alone or a leading space is not.
  const std::vector<std::pair<const char*, std::int64_t>> cases = {
      {"abc", 840}, {"1440", 840}, {"-5", 840}, {"+", 840}, {" 600", 840},
      {"+600", 600}, {"0", 0},    {"1439", 1439}, {"99999999999999999999", 840},
  };
  for (const auto& [text, minutes] : cases) {
    set_meta("planning_edge", text);
    EXPECT_EQ(db_get_planning_edge(db_.state()), minutes) << text;
  }
}

TEST_F(TeamSettingsTest, SettingThePlanningEdgeRefusesTimesOutsideTheDay) {
  for (const std::int64_t bad : {std::int64_t{1440}, std::int64_t{-1}}) {
    auto refused = db_set_planning_edge(db_.state(), bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error_text(), kPlanningEdgeRefusal);
  }
  // Checked before the valid call below, so that it shows the refusals wrote nothing.
  EXPECT_FALSE(meta("planning_edge").has_value());
  EXPECT_EQ(*db_set_planning_edge(db_.state(), 0), 0);
  EXPECT_EQ(meta("planning_edge"), "0");
  // The planning edge does not count as a change of the timeline's data: it leaves the updated_at
  // stamp alone.
  EXPECT_FALSE(meta("updated_at").has_value());
}

// ---- team holidays -----------------------------------------------------------

TEST(TeamHolidaysValidationTest, ModeFirstThenEveryRangeMustBeARealDay) {
  const auto check = [](std::string mode, std::vector<HolidayRange> ranges) {
    const Status s = validate_team_holidays(TeamHolidays{std::move(mode), std::move(ranges), {}});
    return s.ok() ? std::string("ok") : s.error_text();
  };
  // Modes are matched with their case, so "None" is unknown. The next check has a bad mode and a
  // bad range, and the mode's error wins.
  EXPECT_EQ(check("None", {}), kUnknownHolidaysMode);
  EXPECT_EQ(check("", {range(0, 1, 1, 1)}), kUnknownHolidaysMode);
  EXPECT_EQ(check("some", {range(2, 30, 3, 1)}), kHolidayNotARealDay);
  // Mode "none" does not spare the ranges from being checked, nor does a good first range hide a
  // bad second one.
  EXPECT_EQ(check("none", {range(1, 1, 1, 1), range(0, 1, 1, 1)}), kHolidayNotARealDay);
  EXPECT_EQ(check("everyone", {range(13, 1, 1, 1)}), kHolidayNotARealDay);
  EXPECT_EQ(check("everyone", {range(1, 1, 4, 31)}), kHolidayNotARealDay);
  // A range carries no year, so 29 February has to be accepted as a real day.
  EXPECT_EQ(check("everyone", {range(2, 29, 2, 29)}), "ok");
  EXPECT_EQ(check("everyone", {range(12, 24, 1, 6)}), "ok");  // wraps over the new year
}

TEST_F(TeamSettingsTest, HolidaysAreNormalisedStoredInstalledAndFollowedByTheRelays) {
  HookLog log;
  cal.set_skip_holidays(true);
  // Given unsorted and with repeats, in both the ranges and the workers, so that the expected
  // value below differs from it in order and in length.
  TeamHolidays h{"some", {range(12, 24, 1, 6), range(1, 1, 1, 1), range(1, 1, 1, 1)}, {"b", "a", "b"}};
  auto snap = db_set_team_holidays(db_.state(), db::kWholeSnapshot, h, kNow, log.hooks(), fixed_clocks());
  ASSERT_TRUE(snap.ok()) << snap.error_text();

  const TeamHolidays want{"some", {range(1, 1, 1, 1), range(12, 24, 1, 6)}, {"a", "b"}};
  // The stored text and the calendar in force must both hold the normalised form; otherwise a
  // later start from the file would work by different data than this process.
  EXPECT_EQ(meta("team_holidays"), serialize_team_holidays(want));
  EXPECT_EQ(cal.get().current_team_holidays(), want);
  const std::string now = std::to_string(kNow.ms());
  // The order matters here: people's Offline slots are laid again first, then the first rows over
  // the eight days from now, then the eight-hour check. The first-rows call carries the skip flag,
  // with skipping of holidays turned on above.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"relay all " + now,
                                                 "first-rows " + now + " " + std::to_string((kNow + 8 * kDay).ms()) + " skip",
                                                 "eight-hour " + now}));
  EXPECT_EQ(meta("updated_at"), format_utc_stamp(kStampMs));
}

TEST_F(TeamSettingsTest, ARefusedHolidaySettingChangesNothing) {
  HookLog log;
  auto refused = db_set_team_holidays(db_.state(), db::kWholeSnapshot, TeamHolidays{"none", {range(2, 30, 3, 1)}, {}}, kNow,
                                      log.hooks(), fixed_clocks());
  // The range is refused although the mode is "none", and before any step has run, as the empty
  // log shows.
  EXPECT_EQ(refused.error_text(), kHolidayNotARealDay);
  EXPECT_FALSE(meta("team_holidays").has_value());
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(TeamSettingsTest, HolidaysDropTheFlexMarkersOfLaterDaysWithoutAnOfflineSlot) {
  // The markers are tied to a row id, so row-p1 has to exist for the person made in SetUp.
  with_conn([](Connection& c) { must(c, "INSERT INTO person_rows (id, assignee_id, sort_order) VALUES ('row-p1', 'p1', 0)"); });
  const ZonedMs tomorrow = kToday + kDay;
  const ZonedMs day_after = kToday + 2 * kDay;
  store(offline("off", day_after + 13 * kHour, 60));  // row-p1 keeps an Offline slot the day after tomorrow
  // The order of the keys is the order of the expected flags at the end. The upper-case key guards
  // against picking markers with SQLite's LIKE, which by default ignores the case of ASCII
  // letters.
  const std::vector<std::string> keys = {
      meta_key::flex("row-p1", tomorrow),    // later day, no Offline slot: dropped
      meta_key::flex("row-p1", day_after),   // later day with an Offline slot: kept
      meta_key::flex("row-p1", kToday),      // today: kept
      meta_key::flex("row-x", tomorrow),     // unknown row, no Offline slot: dropped
      "flex:row-p1",                         // no day part: kept
      "flex:row-p1:12a",                     // not a number: kept
      "FLEX:row-p1:" + std::to_string(tomorrow.ms()),  // not a flex key at all
  };
  for (const std::string& k : keys) set_meta(k, "1");

  // The relay is passed empty: steps that are not set are passed over, so the markers are dropped
  // by the setting itself and not by a step.
  ASSERT_TRUE(db_set_team_holidays(db_.state(), db::kWholeSnapshot, TeamHolidays{"none", {}, {}}, kNow, {}, fixed_clocks()).ok());
  std::vector<bool> kept;
  for (const std::string& k : keys) kept.push_back(meta(k).has_value());
  EXPECT_EQ(kept, (std::vector<bool>{false, true, true, false, true, true, true}));
}

// ---- app time zone -----------------------------------------------------------

TEST_F(TeamSettingsTest, AnUnknownZoneIsRefusedAndTheSameZoneOnlyReloads) {
  auto refused = db_set_time_zone(db_.state(), "Mars/Olympus", db::kWholeSnapshot, fixed_clocks());
  ASSERT_FALSE(refused.ok());
  // Only the start of the text is fixed. What follows is the reason the zone lookup gives, so the
  // next line asks just that there is one.
  EXPECT_EQ(refused.error_text().rfind("Unknown time zone Mars/Olympus: ", 0), 0u) << refused.error_text();
  EXPECT_GT(refused.error_text().size(), std::string("Unknown time zone Mars/Olympus: ").size());

  EXPECT_EQ(db_get_time_zone(db_.state()), "Europe/Madrid");
  store(slot("a", at(1, 9), 60));
  ASSERT_TRUE(db_set_time_zone(db_.state(), "Europe/Madrid", db::kWholeSnapshot, fixed_clocks()).ok());
  // Setting the zone already in force writes no row even where it was only the default, and does
  // not shift the slot or stamp the file.
  EXPECT_FALSE(meta("time_zone").has_value());
  EXPECT_FALSE(meta("updated_at").has_value());
  EXPECT_EQ(testing::text_of(stored("a").start_at), "2026-01-06T09:00:00.000Z");
}

TEST_F(TeamSettingsTest, ChangingTheZoneReexpressesEveryStoredTime) {
  // The two slots lie in different halves of the year because the shift depends on the date:
  // Madrid is one hour ahead of UTC in January and two in July. One shift for all times would get
  // one of them wrong.
  Slot winter = slot("winter", at(1, 9), 60);  // 2026-01-06T09:00 Madrid
  winter.end_at = testing::zoned("2026-01-06T11:11:00.000Z");  // drifted from start + length
  winter.deadline_at = testing::due("2026-01-10T17:30:00.000Z");
  Slot summer = slot("summer", testing::zoned("2026-07-06T09:00:00.000Z"), 60);
  summer.deadline_at = testing::due("2026-01-10T00:00:00.000Z");  // a date: kept
  for (const Slot& s : {winter, summer}) store(s);
  with_conn([](Connection& c) {
    // Set on the July slot on purpose: a done time must shift by the offset of its own January
    // date, one hour, and not by the two hours its slot's start moves.
    must(c, "UPDATE slots SET done_at = 1767690000000 WHERE id = 'summer'");  // 2026-01-06T09:00 Madrid
  });

  auto snap = db_set_time_zone(db_.state(), "UTC", db::kWholeSnapshot, fixed_clocks());
  ASSERT_TRUE(snap.ok()) << snap.error_text();

  const Slot w = stored("winter");
  EXPECT_EQ(testing::text_of(w.start_at), "2026-01-06T08:00:00.000Z");
  // The end is worked out again as start plus length: 08:00 and 60 minutes give 09:00. Shifting
  // the drifted 11:11 would have given 10:11.
  EXPECT_EQ(testing::text_of(w.end_at), "2026-01-06T09:00:00.000Z");
  EXPECT_EQ(testing::text_of(w.deadline_at), "2026-01-10T16:30:00.000Z");
  // Zero stands for not done and has to stay zero; moved by an hour it would turn into a time
  // before 1970.
  EXPECT_EQ(integer_of("SELECT done_at FROM slots WHERE id = 'winter'"), 0);
  const Slot s = stored("summer");
  EXPECT_EQ(testing::text_of(s.start_at), "2026-07-06T07:00:00.000Z");
  // A deadline at midnight is a day and not a moment. Shifted by an hour it would fall on 9
  // January.
  EXPECT_EQ(testing::text_of(s.deadline_at), "2026-01-10T00:00:00.000Z");
  EXPECT_EQ(integer_of("SELECT done_at FROM slots WHERE id = 'summer'"), 1'767'690'000'000 - kHour.ms());

  EXPECT_EQ(meta("time_zone"), "UTC");
  EXPECT_EQ(db_get_time_zone(db_.state()), "UTC");
  // The calendar of the running process changes along with the stored name, without the database
  // being opened again.
  EXPECT_EQ(cal.get().app_zone(), *find_zone("UTC"));
  EXPECT_EQ(meta("updated_at"), format_utc_stamp(kStampMs));
}

// A stored time that does not read is never taken for the start of 1970:
// the change is refused with its own text and nothing is re-expressed.
TEST_F(TeamSettingsTest, AStoredTimeThatDoesNotReadRefusesTheZoneChange) {
  store(slot("fine", at(1, 9), 60));
  Slot broken = slot("broken", at(1, 12), 60);
  broken.deadline_at = testing::due("2026-01-10T17:30:00.000Z");
  store(broken);
  // Written by plain SQL, since insert_slot takes a typed time and could not store this text.
  with_conn([](Connection& c) { must(c, "UPDATE slots SET start_at = 'not a time' WHERE id = 'broken'"); });

  auto refused = db_set_time_zone(db_.state(), "UTC", db::kWholeSnapshot, fixed_clocks());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), kUnreadableStoredTime);
  // The readable slot was stored first, and it too must keep its time, or the file would hold
  // times of two zones.
  EXPECT_EQ(testing::text_of(stored("fine").start_at), "2026-01-06T09:00:00.000Z");
  EXPECT_FALSE(meta("time_zone").has_value());
  EXPECT_EQ(db_get_time_zone(db_.state()), "Europe/Madrid");
}

TEST_F(TeamSettingsTest, FromAStoredNameTheZoneDataLacksThePresentZoneIsTheOldOne) {
  set_meta("time_zone", "Atlantis/Capital");
  // The getter hands back the stored name without looking it up, while the conversion starts from
  // the zone the calendar works by.
  EXPECT_EQ(db_get_time_zone(db_.state()), "Atlantis/Capital");
  store(slot("a", at(1, 9), 60));
  ASSERT_TRUE(db_set_time_zone(db_.state(), "UTC", db::kWholeSnapshot, fixed_clocks()).ok());
  EXPECT_EQ(testing::text_of(stored("a").start_at), "2026-01-06T08:00:00.000Z");  // from Madrid, the zone in force
}

// ---- work weekends and skip holidays --------------------------------------

TEST_F(TeamSettingsTest, WorkWeekendsOnLaysTheFirstRowsOutToTheLastOfflineDay) {
  store(offline("off-1", at(1, 13), 60));
  // The later of the two Offline slots sets the window: Friday at 13:00 makes it end at Saturday
  // 00:00, at(5, 0), so the last day is covered whole.
  store(with_order(offline("off-2", at(4, 13), 60), 1));  // Friday 2026-01-09
  HookLog log;
  ASSERT_TRUE(db_set_work_weekends(db_.state(), db::kWholeSnapshot, true, log.hooks(), fixed_clocks()).ok());
  EXPECT_TRUE(cal.get().work_weekends());
  EXPECT_EQ(meta("work_weekends"), "1");
  const std::string now = std::to_string(kNow.ms());
  // Here the first rows come before the relay of Offline slots, the reverse of a holiday change.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first-rows " + now + " " + std::to_string(at(5, 0).ms()),
                                                 "relay all " + now, "eight-hour " + now}));
  EXPECT_TRUE(log.in_transaction_during_first_rows);
  EXPECT_EQ(meta("updated_at"), format_utc_stamp(kStampMs));
}

TEST_F(TeamSettingsTest, WorkWeekendsWithoutOfflineSlotsOrTurnedOff) {
  HookLog on;
  ASSERT_TRUE(db_set_work_weekends(db_.state(), db::kWholeSnapshot, true, on.hooks(), fixed_clocks()).ok());
  const std::string now = std::to_string(kNow.ms());
  // With no Offline slot there is no last day, so the window's end falls back to now and not to
  // some date in the past.
  EXPECT_EQ(on.calls.front(), "first-rows " + now + " " + now);  // an empty window

  HookLog off;
  ASSERT_TRUE(db_set_work_weekends(db_.state(), db::kWholeSnapshot, false, off.hooks(), fixed_clocks()).ok());
  EXPECT_FALSE(cal.get().work_weekends());
  EXPECT_EQ(meta("work_weekends"), "0");
  // Turning weekends off leaves out the first-rows step; the other two keep their order.
  EXPECT_EQ(off.calls, (std::vector<std::string>{"relay all " + now, "eight-hour " + now}));
}

TEST_F(TeamSettingsTest, SkipHolidaysIsStoredAndSetAndNothingElse) {
  ASSERT_TRUE(db_set_skip_holidays(db_.state(), true).ok());
  EXPECT_TRUE(cal.get().skip_holidays());
  EXPECT_EQ(meta("skip_holidays"), "1");
  ASSERT_TRUE(db_set_skip_holidays(db_.state(), false).ok());
  EXPECT_FALSE(cal.get().skip_holidays());
  EXPECT_EQ(meta("skip_holidays"), "0");
  // This setting takes neither a relay nor clocks, so it moves no rows and leaves no stamp.
  EXPECT_FALSE(meta("updated_at").has_value());
}

TEST_F(TeamSettingsTest, AFailingReLayoutStepEndsTheCommandWithItsText) {
  // Only the last step is set, so the failure comes after the setting was written.
  OfflineRelay failing;
  failing.check_eight_hour_days = [](Connection&, ZonedMs) { return Status(make_error("disk on fire")); };
  auto failed = db_set_work_weekends(db_.state(), db::kWholeSnapshot, false, failing, fixed_clocks());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error_text(), "disk on fire");
  EXPECT_FALSE(meta("work_weekends").has_value());  // the setting went with the failed step
}

// Drops the snapshot, so that commands with different arguments fit the one Case type below.
Status status_of(const Result<TimelineSnapshot>& r) { return r.ok() ? Status() : Status(r.error()); }

// A change that fails half-way: the re-lay before the failing step wrote a
// slot (inside a nested transaction of its own, as the real services do),
// and the step after it fails.
struct HalfWayFailure {
  // These callbacks hold no pointer to the struct, so calling hooks() on a temporary is fine here.
  // Only the eight-hour check fails, and it runs last in both kinds of change, so the slot has
  // been written whichever of the other two steps comes first.
  OfflineRelay hooks() const {
    OfflineRelay h;
    const auto write_then_keep = [](Connection& conn) -> Status {
      TRY_ASSIGN(Transaction tx, Transaction::begin_or_nest(conn));
      TRY(insert_slot(conn, slot("written-by-relay", at(2, 9), 60), ""));
      // This commit ends only the nested transaction. The slot must still go when the outer one is
      // rolled back.
      return commit_transaction(tx);
    };
    h.relay_offline_slots = [write_then_keep](Connection& conn, std::optional<std::string_view>, ZonedMs) {
      return write_then_keep(conn);
    };
    h.relay_offline_first_rows = [](Connection&, ZonedMs, ZonedMs, bool) { return Status(); };
    h.check_eight_hour_days = [](Connection&, ZonedMs) { return Status(make_error("disk on fire")); };
    return h;
  }
};

TEST_F(TeamSettingsTest, ASettingThatFailsHalfWayLeavesTheFileAndTheCalendarAsTheyWere) {
  const TeamHolidays holidays{"everyone", {range(1, 1, 1, 1)}, {}};
  struct Case {
    const char* name;
    std::function<Status()> change;
    std::vector<const char*> unwritten_keys;
  };
  const std::vector<Case> cases = {
      {"work weekends on",
       [&] { return status_of(db_set_work_weekends(db_.state(), db::kWholeSnapshot, true, HalfWayFailure{}.hooks(),
                                                   fixed_clocks())); },
       {"work_weekends", "updated_at"}},
      {"team holidays",
       [&] { return status_of(db_set_team_holidays(db_.state(), db::kWholeSnapshot, holidays, kNow,
                                                   HalfWayFailure{}.hooks(), fixed_clocks())); },
       {"team_holidays", "updated_at"}},
  };
  for (const Case& c : cases) {
    // Holding the pointer keeps the old calendar alive, so a new one cannot take its address and
    // pass the comparison below by chance.
    const std::shared_ptr<const TeamCalendar> before = with_conn([](Connection& conn) { return conn.shared_calendar(); });
    const Status failed = c.change();
    ASSERT_FALSE(failed.ok()) << c.name;
    EXPECT_EQ(failed.error_text(), "disk on fire") << c.name;
    for (const char* key : c.unwritten_keys) EXPECT_FALSE(meta(key).has_value()) << c.name << ": " << key;
    EXPECT_EQ(integer_of("SELECT COUNT(*) FROM slots WHERE id = 'written-by-relay'"), 0) << c.name;
    with_conn([&](Connection& conn) {
      // A transaction left open would draw the next case's writes into it, and they could be lost
      // with it.
      EXPECT_FALSE(conn.in_transaction()) << c.name;
      EXPECT_EQ(conn.shared_calendar(), before) << c.name;  // the very calendar that was in force
    });
  }
  EXPECT_FALSE(cal.get().work_weekends());
  EXPECT_EQ(cal.get().current_team_holidays(), TeamHolidays());

  // The same changes without the failure are stored and put in force.
  ASSERT_TRUE(db_set_work_weekends(db_.state(), db::kWholeSnapshot, true, HookLog().hooks(), fixed_clocks()).ok());
  // Shows that the rollbacks above did not leave the state unable to take a later change.
  EXPECT_TRUE(cal.get().work_weekends());
  EXPECT_EQ(meta("work_weekends"), "1");
}

// The calendar is what the file holds: after a change whose re-lay failed,
// this process and one that opens the file afresh derive the same one.
TEST_F(TeamSettingsTest, AfterAFailedChangeTheCalendarIsWhatTheFileSays) {
  const TeamHolidays holidays{"everyone", {range(1, 1, 1, 1)}, {}};
  ASSERT_FALSE(db_set_team_holidays(db_.state(), db::kWholeSnapshot, holidays, kNow, HalfWayFailure{}.hooks(),
                                    fixed_clocks())
                   .ok());
  ASSERT_FALSE(db_set_work_weekends(db_.state(), db::kWholeSnapshot, true, HalfWayFailure{}.hooks(), fixed_clocks()).ok());
  // A second state on the same file derives its calendar from the stored rows alone, which makes
  // it the measure for the process that went through the two failures.
  auto fresh = DbState::open(db_.dir() / "tidemarrow.db");
  ASSERT_TRUE(fresh.ok()) << fresh.error_text();
  // Compared by value, as the two states hold separate objects. The connection's own calendar is
  // checked next, because it and the one shared with readers are replaced at different moments.
  EXPECT_EQ(*db_.state().calendar(), *(*fresh)->calendar());
  EXPECT_EQ(with_conn([](Connection& conn) { return *conn.shared_calendar(); }), *(*fresh)->calendar());
  // The read after it works by the same calendar.
  auto read = db_get_timeline(db_.state(), db::kWholeSnapshot, fixed_clocks());
  ASSERT_TRUE(read.ok()) << read.error_text();
  EXPECT_FALSE(db_.state().calendar()->work_weekends());
  EXPECT_EQ(db_.state().calendar()->current_team_holidays(), TeamHolidays());
}

// Each step of a change works by the calendar its write made, inside the
// change's transaction; readers that do not take the lock see it only once
// it is committed.
TEST_F(TeamSettingsTest, TheReLayWorksByTheChangedCalendarBeforeOthersSeeIt) {
  struct Seen {
    bool in_force = false;
    bool for_others = false;
  } seen;
  OfflineRelay relay;
  // Runs in the middle of the change, while the setting is written but not committed. The two
  // calendars must differ at this point, which could not be seen before or after the command.
  relay.check_eight_hour_days = [&](Connection& conn, ZonedMs) {
    seen.in_force = conn.calendar().work_weekends();
    seen.for_others = db_.state().calendar()->work_weekends();
    return Status();
  };
  ASSERT_TRUE(db_set_work_weekends(db_.state(), db::kWholeSnapshot, true, relay, fixed_clocks()).ok());
  EXPECT_TRUE(seen.in_force);
  EXPECT_FALSE(seen.for_others);
  EXPECT_TRUE(db_.state().calendar()->work_weekends());
}

TEST_F(TeamSettingsTest, ARefusedSkipHolidaysWriteLeavesTheCalendarAsItWas) {
  // This setting has no re-lay step that could fail, so a trigger makes the write itself fail.
  // RAISE(ABORT) supplies the error text, which must reach the caller unchanged.
  with_conn([](Connection& c) {
    must(c,
         "CREATE TRIGGER refuse_skip BEFORE INSERT ON meta WHEN NEW.key = 'skip_holidays' "
         "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
  });
  const Status failed = db_set_skip_holidays(db_.state(), true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error_text(), "disk on fire");
  // The calendar may follow only a write that succeeded, or this process would skip holidays until
  // it is restarted while the file says otherwise.
  EXPECT_FALSE(cal.get().skip_holidays());
  EXPECT_FALSE(meta("skip_holidays").has_value());
}

}  // namespace
}  // namespace tidemarrow::db
