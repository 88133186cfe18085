// A team-wide setting takes every row through its steps in one pass. It
// must store exactly what the steps store one after the other (and what
// the answer's re-lay after them stores), answer the same text, and leave
// the read after it nothing to store. Both are run on copies of one small
// team with Offline edits: work in every first row, a day whose Offline
// time was shortened and one whose evening was taken away.

#include "ops/offline/team_relay_pass.hh"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ops/offline/offline_relay.hh"
#include "ops/settings/team_settings.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/row_mapping.hh"
#include "store/sql/row_collect.hh"
#include "support/app_fixture.hh"
#include "support/worked_team.hh"
#include "support/time_values.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using testing::FixedNow;
using testing::TestApp;

// Wednesday 2026-01-07 10:00 in the app zone.
const ZonedMs kNow = testing::zoned("2026-01-07T10:00:00.000Z");
constexpr UtcMs kStampMs{1'767'780'000'000};
Clocks fixed_clocks() { return Clocks{[] { return kStampMs; }, [] { return kNow; }}; }

std::string dump(DbState& state) { return testing::stored_without_random(state); }
std::string without_offline_ids(const TimelineSnapshot& snap) { return testing::answer_without_random(snap); }

// The program's re-lay with the one-pass step taken out: the setting then
// runs its steps one by one, as before.
OfflineRelay step_by_step() {
  OfflineRelay relay = offline_relay();
  relay.relay_team = nullptr;
  return relay;
}

using Change = std::function<Result<TimelineSnapshot>(DbState&, const OfflineRelay&)>;

TeamHolidays holiday_in_three_working_days() {
  // Monday 2026-01-12 for everyone.
  return TeamHolidays{"everyone", {HolidayRange{1, 12, 1, 12}}, {}};
}

class TeamRelayPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbState::Lock held = app_.core().db().lock();
    // Work from this morning on in every row.
    testing::fill_every_row_with_work(held.conn(), kNow);
  }

  // The team laid out by a first read, then its Offline edits, then a copy.
  std::filesystem::path copy_of_team(const std::string& name) {
    if (!edited_) {
      const Result<TimelineSnapshot> laid = db_get_timeline(app_.core().db(), kWholeSnapshot, fixed_clocks());
      EXPECT_TRUE(laid.ok()) << laid.error_text();
      DbState::Lock held = app_.core().db().lock();
      Connection& conn = held.conn();
      testing::shorten_two_offline_days(conn);
      edited_ = true;
    }
    const std::filesystem::path path = app_.dir().path() / (name + ".db");
    testing::copy_file_to(app_.core().db().lock().conn(), path);
    return path;
  }

  static std::shared_ptr<DbState> open_kept(const std::filesystem::path& path) {
    auto opened = DbState::open(path);
    EXPECT_TRUE(opened.ok()) << opened.error_text();
    (*opened)->keep_timeline(true);
    // As a running service: the first read has laid the team out.
    EXPECT_TRUE(db_get_timeline(**opened, kWholeSnapshot, fixed_clocks()).ok());
    return std::move(*opened);
  }

  TestApp app_{FixedNow(kNow)};
  bool edited_ = false;
};

TEST_F(TeamRelayPassTest, StoresAndAnswersWhatTheStepsOneByOneDo) {
  struct Case {
    const char* name;
    std::vector<Change> changes;  // run in turn on the same copy
  };
  const Change holidays_set = [](DbState& s, const OfflineRelay& r) {
    return db_set_team_holidays(s, kWholeSnapshot, holiday_in_three_working_days(), kNow, r, fixed_clocks());
  };
  const Change holidays_clear = [](DbState& s, const OfflineRelay& r) {
    return db_set_team_holidays(s, kWholeSnapshot, TeamHolidays{"none", {}, {}}, kNow, r, fixed_clocks());
  };
  const Change weekends_on = [](DbState& s, const OfflineRelay& r) {
    return db_set_work_weekends(s, kWholeSnapshot, true, r, fixed_clocks());
  };
  const Change weekends_off = [](DbState& s, const OfflineRelay& r) {
    return db_set_work_weekends(s, kWholeSnapshot, false, r, fixed_clocks());
  };
  const std::vector<Case> cases{
      {"holidays set", {holidays_set}},
      {"holidays set and cleared", {holidays_set, holidays_clear}},
      {"weekends on", {weekends_on}},
      {"weekends on and off", {weekends_on, weekends_off}},
      {"holidays set, weekends on", {holidays_set, weekends_on}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<DbState> one_pass = open_kept(copy_of_team("one-pass-" + std::to_string(n)));
    const std::shared_ptr<DbState> steps = open_kept(copy_of_team("steps-" + std::to_string(n)));
    ++n;
    ASSERT_EQ(dump(*one_pass), dump(*steps));
    const std::string before = dump(*one_pass);
    for (const Change& change : c.changes) {
      const Result<TimelineSnapshot> by_pass = change(*one_pass, offline_relay());
      const Result<TimelineSnapshot> by_steps = change(*steps, step_by_step());
      ASSERT_TRUE(by_pass.ok()) << by_pass.error_text();
      ASSERT_TRUE(by_steps.ok()) << by_steps.error_text();
      EXPECT_EQ(without_offline_ids(*by_pass), without_offline_ids(*by_steps));
      const std::string after = dump(*one_pass);
      EXPECT_EQ(after, dump(*steps));
      // The read after the change answers the same and stores nothing.
      const Result<TimelineSnapshot> read = db_get_timeline(*one_pass, kWholeSnapshot, fixed_clocks());
      ASSERT_TRUE(read.ok()) << read.error_text();
      EXPECT_TRUE(*read == *by_pass) << "the read after the change answers otherwise";
      EXPECT_EQ(dump(*one_pass), after);
    }
    EXPECT_NE(dump(*one_pass), before) << "the change moved nothing: the case shows nothing";
  }
}

// A pass given keep_stored hands it every row it stores, each row's slots
// as the slots it would hand back lie, and hands back none itself; what it
// stores is the same either way.
TEST_F(TeamRelayPassTest, RowsKeptAsStoredAreTheSlotsThePassWouldHandBack) {
  struct Passed {
    std::optional<std::vector<Slot>> handed_back;
    std::vector<Slot> kept;
    std::string stored;
  };
  const auto pass = [&](const std::string& name, bool keep) {
    Passed out;
    auto opened = DbState::open(copy_of_team(name));
    EXPECT_TRUE(opened.ok()) << opened.error_text();
    {
      DbState::Lock held = (*opened)->lock();
      Connection& conn = held.conn();
      EXPECT_TRUE(conn.execute_batch("BEGIN").ok());
      TeamRelayPlan plan;
      plan.now = kNow;
      plan.lay_out_rows = true;
      std::vector<std::string> rows;
      if (keep) {
        plan.keep_stored = [&](const std::string& row_id, std::vector<Slot> stored) {
          EXPECT_EQ(std::count(rows.begin(), rows.end(), row_id), 0) << row_id << " handed twice";
          rows.push_back(row_id);
          for (Slot& s : stored) {
            EXPECT_EQ(s.row_id, row_id);
            out.kept.push_back(std::move(s));
          }
        };
      }
      Result<std::optional<std::vector<Slot>>> passed = relay_team_in_one_pass(conn, plan, fixed_clocks().utc);
      EXPECT_TRUE(passed.ok()) << passed.error_text();
      if (passed.ok()) out.handed_back = std::move(*passed);
      EXPECT_TRUE(conn.execute_batch("COMMIT").ok());
    }
    out.stored = dump(**opened);
    return out;
  };
  const Passed handing_back = pass("handing-back", false);
  const Passed keeping = pass("keeping", true);
  ASSERT_TRUE(handing_back.handed_back.has_value()) << "the rows do not stand: the case shows nothing";
  ASSERT_FALSE(handing_back.handed_back->empty());
  EXPECT_TRUE(handing_back.kept.empty());
  ASSERT_TRUE(keeping.handed_back.has_value());
  EXPECT_TRUE(keeping.handed_back->empty());
  EXPECT_EQ(keeping.kept, *handing_back.handed_back);
  EXPECT_EQ(keeping.stored, handing_back.stored);
}

// With a kept timeline a change of zone re-expresses and lays out each row
// in one pass; without one, it re-expresses every stored time and the next
// read lays the rows out. Both end with the same stored rows.
TEST_F(TeamRelayPassTest, AZoneChangeLaidOutInOnePassStoresWhatTheReadAfterItWould) {
  const std::shared_ptr<DbState> one_pass = open_kept(copy_of_team("zone-one-pass"));
  auto plain = DbState::open(copy_of_team("zone-plain"));
  ASSERT_TRUE(plain.ok()) << plain.error_text();
  const std::string before = dump(*one_pass);
  for (const char* zone : {"Europe/London", "America/New_York", "Europe/Madrid"}) {
    SCOPED_TRACE(zone);
    const Result<TimelineSnapshot> by_pass = db_set_time_zone(*one_pass, zone, kWholeSnapshot, fixed_clocks());
    ASSERT_TRUE(by_pass.ok()) << by_pass.error_text();
    ASSERT_TRUE(db_set_time_zone(**plain, zone, kWholeSnapshot, fixed_clocks()).ok());
    ASSERT_TRUE(db_get_timeline(**plain, kWholeSnapshot, fixed_clocks()).ok());
    const std::string after = dump(*one_pass);
    EXPECT_EQ(after, dump(**plain));
    EXPECT_NE(after, before);
    // The read after the change answers what the change answered and
    // stores nothing.
    const Result<TimelineSnapshot> read = db_get_timeline(*one_pass, kWholeSnapshot, fixed_clocks());
    ASSERT_TRUE(read.ok()) << read.error_text();
    EXPECT_TRUE(*read == *by_pass) << "the read after the change answers otherwise";
    EXPECT_EQ(dump(*one_pass), after);
  }
}

}  // namespace
}  // namespace tidemarrow::db
