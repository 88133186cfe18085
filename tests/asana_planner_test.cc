// Due dates in the app time zone and the day-by-day plan of dated tasks.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "asana/due_planner.hh"

namespace tidemarrow {
namespace {

using asana::PlanItem;
using asana::PlannedTask;
using asana::TaskDue;

// All instants and lengths in these tests are in milliseconds.
constexpr std::int64_t kHour = 3600000;
constexpr std::int64_t kDay = 86400000;
// Days are counted from 1970-01-01. Day 20494 is 2026-02-10 further down, so this one is
// 2026-02-16.
constexpr std::int64_t kD = 20500;  // the due day of the cases
// A plain product without any zone offset: the planner works on local wall-clock days, and the
// zone matters only while a due date is read.
constexpr std::int64_t kMidnight = kD * kDay;

Zone madrid() { return find_zone("Europe/Madrid").value(); }

// A nullopt leaves the field unset, as in a task that Asana sent without it.
asana::WireTask task_with(std::optional<std::string> due_at, std::optional<std::string> due_on) {
  asana::WireTask t;
  t.gid = "t";
  t.due_at = std::move(due_at);
  t.due_on = std::move(due_on);
  return t;
}

// A date-only item; its hour stays 0 and carries no meaning.
PlanItem on(std::string gid, std::int64_t day = kD) { return PlanItem{TaskDue{TaskDue::Kind::On, day, 0}, std::move(gid)}; }
// The hour is a fraction of the day's clock, so 3.5 is 03:30.
PlanItem at(std::string gid, double hour, std::int64_t day = kD) {
  return PlanItem{TaskDue{TaskDue::Kind::At, day, hour}, std::move(gid)};
}
// Hours may pass 24 to reach into the next day: clock(26) is 02:00 on the day after. Half hours
// convert to whole milliseconds without loss.
std::int64_t clock(double hours) { return kMidnight + static_cast<std::int64_t>(hours * kHour); }

TEST(AsanaDueTest, DueTimesAreReadInTheAppZone) {
  // 2026-02-10 is a winter day: Madrid is one hour ahead of UTC.
  const std::int64_t day = 20494;
  // This is 17:44:59.999 in Madrid. Seconds are cut off and not rounded, so the hour is 17 + 44/60
  // and not 17.75.
  TaskDue due = asana::task_due(task_with("2026-02-10T16:44:59.999Z", std::nullopt), madrid());
  EXPECT_EQ(due.kind, TaskDue::Kind::At);
  EXPECT_EQ(due.day, day);
  EXPECT_DOUBLE_EQ(due.hour, 17.0 + 44.0 / 60.0);
  // The day is taken after the shift to the zone: 23:30 UTC is already 00:30 of the next day in
  // Madrid.
  EXPECT_EQ(asana::task_due(task_with("2026-02-10T23:30:00Z", std::nullopt), madrid()).day, day + 1);
  // A blank or a small t may stand between date and time.
  EXPECT_EQ(asana::task_due(task_with("2026-02-10 18:00:00+01:00", std::nullopt), madrid()).hour, 18.0);
  EXPECT_EQ(asana::task_due(task_with("2026-02-10t18:00:00+01:00", std::nullopt), madrid()).hour, 18.0);

  // An unreadable due_at falls back to due_on. A time without an offset counts as unreadable too,
  // since it names no instant.
  EXPECT_EQ(asana::task_due(task_with("tomorrow", "2026-02-10"), madrid()), (TaskDue{TaskDue::Kind::On, day, 0}));
  EXPECT_EQ(asana::task_due(task_with("2026-02-10T18:00:00", "2026-02-11"), madrid()).kind, TaskDue::Kind::On);
  // The date has to fill the whole text and exist in the calendar; otherwise the task is undated.
  EXPECT_EQ(asana::task_due(task_with(std::nullopt, "2026-02-10x"), madrid()).kind, TaskDue::Kind::None);
  EXPECT_EQ(asana::task_due(task_with(std::nullopt, "2026-02-30"), madrid()).kind, TaskDue::Kind::None);
  EXPECT_EQ(asana::task_due(task_with(std::nullopt, std::nullopt), madrid()).kind, TaskDue::Kind::None);
}

TEST(AsanaDueTest, DueInstantsLandOnTheNearestHalfHour) {
  // 17:44 is nearer to 17:30, while 17:45 is a tie and goes up to 18:00. 00:10 would round to
  // midnight but is held at 00:30, the earliest instant, and anything past the day's end is held
  // at 24:00.
  const struct {
    double hour;
    double instant;
  } cases[] = {{17.0 + 44.0 / 60.0, 17.5}, {17.75, 18.0}, {10.0 / 60.0, 0.5}, {23.0 + 50.0 / 60.0, 24.0}, {30, 24}};
  for (const auto& c : cases) {
    PlanItem item = at("x", c.hour);
    auto instants = asana::collect_due_instants({&item}, kMidnight);
    ASSERT_EQ(instants.size(), 1u);
    EXPECT_EQ(instants[0].second, clock(c.instant)) << c.hour;
  }
  PlanItem undated = on("y");
  EXPECT_TRUE(asana::collect_due_instants({&undated}, kMidnight).empty());
}

TEST(AsanaPlannerTest, TheDayIsLaidOutAroundTheTimedTasks) {
  const std::int64_t end = kMidnight + kDay;
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  // A planned task lists its gid, start, length and deadline. At 03:30 the timed task takes 01:30
  // to 03:30, so x is cut to the 5400000 ms before it and y and z follow. Of two tasks due at
  // 10:00 the first fills 08:00 to 10:00; the second starts at 10:00 with half an hour, already
  // past its deadline.
  const struct {
    const char* name;
    std::vector<PlanItem> items;
    std::vector<PlannedTask> plan;
  } cases[] = {
      {"one date-only task before a 15:00 task",
       {on("a"), at("b", 15)},
       {{"a", clock(0), 2 * kHour, end}, {"b", clock(13), 2 * kHour, clock(15)}}},
      {"date-only tasks fill half hours before a 03:30 task",
       {on("x"), on("y"), on("z"), at("t", 3.5)},
       {{"x", clock(0), 5400000, end},
        {"t", clock(1.5), 2 * kHour, clock(3.5)},
        {"y", clock(3.5), 2 * kHour, end},
        {"z", clock(5.5), 2 * kHour, end}}},
      {"a 01:00 task starts at midnight",
       {at("b", 1), on("a"), on("c")},
       {{"b", clock(0), kHour, clock(1)}, {"a", clock(1), 2 * kHour, end}, {"c", clock(3), 2 * kHour, end}}},
      {"two tasks due at 10:00",
       {at("t1", 10), at("t2", 10)},
       {{"t1", clock(8), 2 * kHour, clock(10)}, {"t2", clock(10), 1800000, clock(10)}}},
      {"later dates come later whatever the input order",
       {on("late", kD + 1), on("early")},
       {{"early", clock(0), 2 * kHour, end}, {"late", clock(24), 2 * kHour, end + kDay}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(asana::plan_task_durations(c.items, lowest), c.plan) << c.name;
}

TEST(AsanaPlannerTest, WorkPastADaysEndPushesTheNextDayBack) {
  std::vector<PlanItem> items;
  // Thirteen tasks of two hours need 26 hours, so the last starts at the day's end and runs until
  // 02:00.
  for (int i = 0; i < 13; ++i) items.push_back(on("d" + std::to_string(i)));
  items.push_back(on("next", kD + 1));
  const auto plan = asana::plan_task_durations(items, std::numeric_limits<std::int64_t>::min());
  ASSERT_EQ(plan.size(), 14u);
  // The deadline stays at the end of the due day even though the work starts only then.
  EXPECT_EQ(plan[12], (PlannedTask{"d12", clock(24), 2 * kHour, kMidnight + kDay}));
  EXPECT_EQ(plan[13], (PlannedTask{"next", clock(26), 2 * kHour, kMidnight + 2 * kDay}));
}

TEST(AsanaPlannerTest, OnlyDatedTasksAreCollected) {
  asana::WireTask a = task_with(std::nullopt, "2026-02-10"), b = task_with(std::nullopt, std::nullopt);
  a.gid = "a";
  b.gid = "b";
  // A due date of kind None drops the task here, so the planner isn't handed undated work.
  const auto items = asana::collect_dated_tasks({{&a, asana::task_due(a, madrid())}, {&b, asana::task_due(b, madrid())}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].gid, "a");
}

}  // namespace
}  // namespace tidemarrow
