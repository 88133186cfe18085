// The Offline commands through the dispatcher, on a core started the way
// the app starts: update_slot's Offline and start-of-work roads, split and
// merge, applying a day to the coming days, and starting work at a moment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_mapping.hh"
#include "store/slot_queries.hh"
#include "support/app_fixture.hh"
#include "support/slot_command_fixture.hh"
#include "support/test_calendar.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;
using testing::at_d;
using testing::brief;
using testing::kDayD;

// The tests put their slots on this person's row. The row id also ends up inside ids and meta keys
// that the commands make, so literals further down, such as "delta_template:row-assignee-1", must
// change together with it.
constexpr std::string_view kPerson = "assignee-1";
constexpr std::string_view kRow = "row-assignee-1";

// The title is built from s.id, because id has already been moved from by then. place_slot fills
// in the times from the start and the length.
Slot on_row(std::string id, ZonedMs start_ms, std::int64_t length_ms, SlotStatus status = SlotStatus::Pending) {
  Slot s;
  s.id = std::move(id);
  s.assignee_id = std::string(kPerson);
  s.row_id = std::string(kRow);
  s.status = status;
  s.title = "Task " + s.id;
  return place_slot(s, start_ms, Duration(length_ms));
}

// The kind goes in as "lunch" wherever in the day the slot lies. A test that expects "morning" or
// "evening" therefore shows that the command worked the kind out again from the slot's position.
Slot offline_on_row(std::string id, ZonedMs start_ms, std::int64_t length_ms) {
  Slot s = on_row(std::move(id), start_ms, length_ms, SlotStatus::Blocked);
  s.title = "Offline";
  s.delta = "lunch";
  return s;
}

// Now is D 07:00 of the app's clock (Madrid); Ana (assignee-1, a general
// admin) is signed in. Her row starts empty.
class OfflineCommandsTest : public ::testing::Test {
 protected:
  // The order matters: the app has to be running before the login, and the row is cleared only
  // after start-up, so that the slots a test puts there are the only ones on it.
  OfflineCommandsTest() {
    app_.emplace(testing::FixedNow{at_d(7)});
    app_->ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})");
    sql("DELETE FROM slots WHERE row_id = '" + std::string(kRow) + "'");
    // Ana acts as an ordinary member (a new file makes her the general admin).
    sql("UPDATE assignees SET general_admin = 0");
  }

  // The calendar in force on the app's database.
  testing::TestCalendar calendar() {
    auto held = app_->core().db().lock();
    return testing::TestCalendar(held.conn());
  }
  // Each helper takes the database lock for its own scope and lets go of it on return, so no test
  // holds the lock while a command is dispatched.
  void sql(const std::string& statement) {
    auto held = app_->core().db().lock();
    ASSERT_TRUE(held.conn().execute(statement).ok()) << statement;
  }
  void put(const Slot& s) {
    auto held = app_->core().db().lock();
    ASSERT_TRUE(db::insert_slot(held.conn(), s, s.row_id).ok()) << s.id;
  }
  void put_all(const std::vector<Slot>& slots) {
    for (const Slot& s : slots) put(s);
  }
  // A failed lookup and an absent id both give nullopt, which is how the tests see that a slot was
  // removed.
  std::optional<Slot> stored(std::string_view id) {
    auto held = app_->core().db().lock();
    auto found = db::slot_by_id(held.conn(), id);
    if (!found.ok()) return std::nullopt;
    return *found;
  }
  // One line per slot, in the order slots_of_row returns them, with the kind added only when there
  // is one. A failed read gives an empty list, which then fails the comparison.
  std::vector<std::string> layout() {
    auto held = app_->core().db().lock();
    std::vector<std::string> out;
    auto slots = db::slots_of_row(held.conn(), kRow);
    if (!slots.ok()) return out;
    for (const Slot& s : *slots) out.push_back(brief(s) + (s.delta.empty() ? "" : " " + s.delta));
    return out;
  }
  // nullopt stands for a key that is not set as well as for a failed read.
  std::optional<std::string> meta(std::string_view key) {
    auto held = app_->core().db().lock();
    auto value = db::read_meta_value(held.conn(), key);
    return value.ok() ? *value : std::nullopt;
  }
  // "HH:MM-HH:MM" of the Offline slots starting on D + `days`, by start.
  std::vector<std::string> offline_spans_of_day(int days) {
    auto held = app_->core().db().lock();
    std::vector<std::string> out;
    auto slots = db::slots_of_row(held.conn(), kRow);
    if (!slots.ok()) return out;
    for (const Slot& s : *slots) {
      const ZonedMs start = s.start_at;
      // The day is half-open and runs from midnight to midnight. An evening 18:00-00:00 counts for
      // the day it starts on, and a slot starting at the next midnight does not.
      if (!s.is_offline() || start < at_d(0, 0, days) || start >= at_d(0, 0, days + 1)) continue;
      const std::string line = brief(s);
      // The text before the first space is the time span. Dropping the id lets a test compare the
      // spans of slots whose new ids it doesn't know.
      out.push_back(line.substr(0, line.find(' ')));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Success and refusal both come back as text, so one comparison checks the outcome and, on
  // refusal, the exact message.
  std::string patch(std::string_view id, const json& p) {
    const dispatch::Reply reply = app_->call("update_slot", json{{"slotId", id}, {"patch", p}}.dump());
    return reply.ok() ? std::string("(accepted)") : reply.error_text();
  }
  std::string call(std::string_view name, const json& args) {
    const dispatch::Reply reply = app_->call(name, args.dump());
    return reply.ok() ? std::string("(accepted)") : reply.error_text();
  }

  std::optional<testing::TestApp> app_;
};

// Tomorrow: a morning 00-09, a lunch 12-14 and an evening 18-24.
std::vector<Slot> framed_tomorrow() {
  // These parts leave 09-12 and 14-18 free, seven hours of work.
  return {offline_on_row("m", at_d(0, 0, 1), 9 * kHourMs), offline_on_row("l", at_d(12, 0, 1), 2 * kHourMs),
          offline_on_row("e", at_d(18, 0, 1), 6 * kHourMs)};
}

// 27,000,000 ms is 7.5 hours, so the morning grows by 30 minutes. With no lunch in between, the
// evening gives them up at its start, 17:00 to 17:30, and the day keeps its 14 Offline hours.
TEST_F(OfflineCommandsTest, ResizingAMorningPartGivesTheEveningsTimeToIt) {
  put_all({offline_on_row("m", at_d(0, 0, 1), 7 * kHourMs), offline_on_row("e", at_d(17, 0, 1), 7 * kHourMs)});
  ASSERT_EQ(patch("m", {{"durationMs", 27'000'000}}), "(accepted)");
  EXPECT_EQ(layout(), (std::vector<std::string>{"00:00+1-07:30+1 m blocked morning",
                                                "17:30+1-00:00+2 e blocked evening"}));
}

// The edge moves from 09:00 to 10:00. W keeps its 30 minutes and starts at the new edge, while the
// lunch pays the hour at its front, 12:00 to 13:00. The evening is not touched, because the next
// Offline part is the one that pays.
TEST_F(OfflineCommandsTest, MovingTheMorningsRightEdgePushesWorkAndTheLunch) {
  put_all(framed_tomorrow());
  put(on_row("W", at_d(9, 0, 1), 30 * kMinuteMs));
  ASSERT_EQ(patch("m", {{"edge", "right"}, {"edgeMs", at_d(10, 0, 1)}}), "(accepted)");
  EXPECT_EQ(layout(), (std::vector<std::string>{"00:00+1-10:00+1 m blocked morning", "10:00+1-10:30+1 W pending",
                                                "13:00+1-14:00+1 l blocked lunch",
                                                "18:00+1-00:00+2 e blocked evening"}));
  EXPECT_EQ(patch("m", {{"edge", "left"}, {"edgeMs", at_d(1, 0, 1)}}),
            "A morning Offline starts at the day start: its left edge can't move");
}

TEST_F(OfflineCommandsTest, ThePlanningEdgeFollowsThePersonsOwnZone) {
  put_all({offline_on_row("tm", at_d(0), 9 * kHourMs), offline_on_row("tl", at_d(12), 2 * kHourMs),
           offline_on_row("te", at_d(18), 6 * kHourMs)});
  put_all(framed_tomorrow());
  // In Madrid it is 07:00, before the 14:00 edge.
  ASSERT_EQ(patch("tl", {{"durationMs", kHourMs}}), "(accepted)");
  // The hour taken from the lunch went to the evening, which now starts at 17:00 instead of 18:00.
  EXPECT_EQ(brief(*stored("te")), "17:00-00:00+1 te blocked");
  ASSERT_EQ(call("set_assignee_time_zone",
                 {{"assigneeId", kPerson}, {"zone", "Asia/Tokyo"}, {"byAssigneeId", kPerson}}),
            "(accepted)");
  // In Tokyo it is 15:00: today's Offline is frozen, tomorrow's is not; only
  // a real admin may still change today's.
  EXPECT_EQ(patch("tl", {{"durationMs", 30 * kMinuteMs}}),
            "After the planning edge, today's Offline slots can't be changed");
  EXPECT_EQ(call("split_delta", {{"slotId", "tl"}, {"atMs", at_d(12, 30)}}),
            "After the planning edge, today's Offline slots can't be changed");
  EXPECT_EQ(patch("l", {{"durationMs", kHourMs}}), "(accepted)");
  // The byAdmin flag in the request is not enough. The fixture cleared general_admin, so this call
  // is refused, and the very same arguments pass once the column is set.
  const json as_admin = {{"slotId", "tl"}, {"atMs", at_d(12, 30)}, {"byAdmin", true}};
  EXPECT_EQ(call("split_delta", as_admin), "After the planning edge, today's Offline slots can't be changed");
  sql("UPDATE assignees SET general_admin = 1 WHERE id = 'assignee-1'");
  EXPECT_EQ(call("split_delta", as_admin), "(accepted)");
}

// The split is asked for at 21:05 but lands on 21:00, and the new id carries the rounded moment.
// The first half keeps the id "e" and becomes a lunch, since it no longer reaches the day's end.
TEST_F(OfflineCommandsTest, SplitAndMergeGoBothWays) {
  put_all(framed_tomorrow());
  ASSERT_EQ(call("split_delta", {{"slotId", "e"}, {"atMs", at_d(21, 5, 1)}}), "(accepted)");
  const std::string later = "delta-row-assignee-1-" + std::to_string(at_d(21, 0, 1).ms());
  EXPECT_EQ(brief(*stored("e")) + " " + stored("e")->delta, "18:00+1-21:00+1 e blocked lunch");
  EXPECT_EQ(brief(*stored(later)) + " " + stored(later)->delta,
            "21:00+1-00:00+2 " + later + " blocked evening");

  // The later piece is named first here, yet the earlier one survives with its id and takes on the
  // kind "evening" along with the later end.
  ASSERT_EQ(call("merge_deltas", {{"slotId", later}, {"otherId", "e"}}), "(accepted)");
  EXPECT_FALSE(stored(later).has_value());
  EXPECT_EQ(brief(*stored("e")) + " " + stored("e")->delta, "18:00+1-00:00+2 e blocked evening");

  // A cut at the slot's own start would leave an empty first piece. The next call fails because m
  // ends at 09:00 and e starts at 18:00.
  EXPECT_EQ(call("split_delta", {{"slotId", "e"}, {"atMs", at_d(18, 0, 1)}}), "Split inside the Offline slot");
  EXPECT_EQ(call("merge_deltas", {{"slotId", "m"}, {"otherId", "e"}}), "Only Offline slots that touch can be merged");
  EXPECT_EQ(call("split_delta", {{"slotId", "nothing"}, {"atMs", at_d(18, 0, 1)}}), "This slot no longer exists");
}

// The source day has 9 + 1 + 6 = 16 Offline hours, which leaves the 8 working hours the command
// insists on. The target days also have 16, cut differently, so a changed layout can only come
// from the source.
TEST_F(OfflineCommandsTest, ApplyingADayLaysItOnTheComingWorkingDays) {
  // Tomorrow (Wednesday) is the source; Thursday and Friday follow.
  put_all({offline_on_row("sm", at_d(0, 0, 1), 9 * kHourMs), offline_on_row("sl", at_d(12, 0, 1), kHourMs),
           offline_on_row("se", at_d(18, 0, 1), 6 * kHourMs)});
  for (int d : {2, 3}) {
    const std::string n = std::to_string(d);
    put_all({offline_on_row("m" + n, at_d(0, 0, d), 11 * kHourMs), offline_on_row("l" + n, at_d(14, 0, d), kHourMs),
             offline_on_row("e" + n, at_d(20, 0, d), 4 * kHourMs)});
  }
  ASSERT_EQ(call("apply_deltas_for_future", {{"slotId", "sm"}}), "(accepted)");
  // The template holds pairs of offset from the day start and length, in milliseconds: 0 and 9 h,
  // 12 h and 1 h, 18 h and 6 h.
  EXPECT_EQ(meta("delta_template:row-assignee-1"), "[[0,32400000],[43200000,3600000],[64800000,21600000]]");
  for (int d : {2, 3}) {
    // Each changed day gets a flex mark under its own day start, and its old lunch is gone.
    EXPECT_EQ(meta(db::meta_key::flex(kRow, at_d(0, 0, d))), "1") << d;
    EXPECT_FALSE(stored("l" + std::to_string(d)).has_value()) << d;
  }
  EXPECT_EQ(offline_spans_of_day(2), (std::vector<std::string>{"00:00+2-09:00+2", "12:00+2-13:00+2",
                                                             "18:00+2-00:00+3"}));

  // The length and the end are separate columns, so both have to change for the row to stay
  // consistent. The lunch now takes 2 hours, Offline adds up to 17, and 7 working hours remain.
  sql("UPDATE slots SET duration_ms = 7200000, end_at = '" + testing::text_d(14, 0, 1) + "' WHERE id = 'sl'");
  EXPECT_EQ(call("apply_deltas_for_future", {{"slotId", "sm"}}),
            "This day has 7 working hours; it must have exactly 8 before it can be applied to other days");
}

// 21,600,000 ms is 6 hours, so this person's day runs from 06:00 to 06:00 and the evening of 11
// hours from 19:00 ends exactly at the next day start.
TEST_F(OfflineCommandsTest, StartingFromAMomentUsesThePersonsDayStartForTheFlag) {
  sql("UPDATE assignees SET day_anchors = '[[0,21600000]]' WHERE id = 'assignee-1'");
  calendar().set_day_anchors(kPerson, {DayAnchor{ZonedMs(0), 6 * kOneHour}});
  put_all({offline_on_row("m", at_d(6, 0, 1), 4 * kHourMs), offline_on_row("l", at_d(13, 0, 1), kHourMs),
           offline_on_row("e", at_d(19, 0, 1), 11 * kHourMs), on_row("B", at_d(10, 0, 1), kHourMs, SlotStatus::Started),
           on_row("A", at_d(11, 0, 1), kHourMs)});

  ASSERT_EQ(call("start_slot_from", {{"slotId", "A"}, {"atMs", at_d(10, 40, 1)}}), "(accepted)");
  const ZonedMs six = at_d(6, 0, 1);
  // The started flag is filed under 06:00. A lookup by midnight finds nothing, so code that reads
  // the flag must use the person's day start.
  EXPECT_EQ(meta(db::meta_key::day_started(kRow, six)), "1");
  EXPECT_FALSE(meta(db::meta_key::day_started(kRow, at_d(0, 0, 1))).has_value());
  EXPECT_EQ(brief(*stored("m")), "06:00+1-10:00+1 m blocked");
  // The asked 10:40 becomes 10:30. B, which was Started, goes back to Pending when A starts.
  EXPECT_EQ(brief(*stored("A")), "10:30+1-11:30+1 A started");
  EXPECT_EQ(stored("B")->status, SlotStatus::Pending);

  // A is Started by now, so its status rules out a second start, whatever the moment.
  EXPECT_EQ(call("start_slot_from", {{"slotId", "A"}, {"atMs", at_d(12, 0, 1)}}),
            "Only a Pending or Return task can be started");
}

// The first restart may still lay out the file, so the reference is read after it, and only the
// second restart has to leave everything alone.
TEST_F(OfflineCommandsTest, ASecondStartOverALaidOutFileStoresNothing) {
  const auto every_row = [&] {
    auto held = app_->core().db().lock();
    std::vector<std::vector<Slot>> rows;
    for (const char* row_id : {"row-assignee-1", "row-assignee-2", "row-assignee-3"}) {
      rows.push_back(db::slots_of_row(held.conn(), row_id).value());
    }
    return rows;
  };
  app_->restart();
  const auto laid = every_row();
  const std::optional<std::string> stamp = meta("updated_at");
  // Without this check, equal but empty rows would pass. It looks at the second row because the
  // fixture emptied the first.
  ASSERT_FALSE(laid[1].empty());
  app_->restart();
  EXPECT_EQ(every_row(), laid);
  EXPECT_EQ(meta("updated_at"), stamp);
}

}  // namespace
}  // namespace tidemarrow
