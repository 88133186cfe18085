/*
 * Lays tasks with due dates out as blocks on a local time line in milliseconds. task_due reduces a
 * task to a day and perhaps an hour, collect_dated_tasks drops those without either, and
 * plan_task_durations walks the days in order with one cursor that never moves back. Tasks with a
 * due time are placed towards that time; tasks with only a day fill the room before them, and the
 * rest follow.
 */
#include "asana/due_planner.hh"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "asana/assignment_history.hh"

namespace tidemarrow::asana {
namespace {

// Plain division rounds toward zero, which would put times before 1970 on the wrong day: -1 / 10
// is 0, while this gives -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::optional<std::int64_t> parse_calendar_day(std::string_view s) {
  // The exact length keeps out strings that carry a time of their own.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // Read as a midnight in UTC: the same parser checks the fields.
  std::string text(s);
  text += "T00:00:00Z";
  const std::optional<std::int64_t> ms = parse_rfc3339_utc_ms(text);
  if (!ms) return std::nullopt;
  return floor_div(*ms, kPlanDayMs);
}

}  // namespace

TaskDue task_due(const WireTask& task, const Zone& zone) {
  if (task.due_at) {
    // A due_at that cannot be parsed is not an error; due_on is tried next.
    if (const std::optional<std::int64_t> utc = parse_rfc3339_utc_ms(*task.due_at)) {
      const std::int64_t zoned = utc_ms_to_zone_ms(UtcMs(*utc), zone).ms();
      const std::int64_t day = floor_div(zoned, kPlanDayMs);
      const std::int64_t of_day = zoned - day * kPlanDayMs;
      const std::int64_t hours = of_day / 3600000;
      const std::int64_t minutes = (of_day % 3600000) / 60000;
      // Seconds are dropped: 14:45:30 becomes 14 + 45 / 60 = 14.75.
      return TaskDue{TaskDue::Kind::At, day, static_cast<double>(hours) + static_cast<double>(minutes) / 60.0};
    }
  }
  if (task.due_on) {
    if (const std::optional<std::int64_t> day = parse_calendar_day(*task.due_on)) {
      return TaskDue{TaskDue::Kind::On, *day, 0};
    }
  }
  return TaskDue{};
}

std::vector<PlanItem> collect_dated_tasks(const std::vector<DatedTask>& tasks) {
  std::vector<PlanItem> items;
  for (const DatedTask& t : tasks) {
    if (t.due.kind != TaskDue::Kind::None) items.push_back(PlanItem{t.due, t.task->gid});
  }
  return items;
}

std::vector<std::pair<const PlanItem*, std::int64_t>> collect_due_instants(const std::vector<const PlanItem*>& items,
                                                                           std::int64_t midnight) {
  std::vector<std::pair<const PlanItem*, std::int64_t>> out;
  for (const PlanItem* item : items) {
    if (item->due.kind != TaskDue::Kind::At) continue;
    // The lower bound lifts a task due at 00:00 to the first half hour of its day.
    const double hour = std::clamp(item->due.hour, 0.5, 24.0);
    // Rounds to whole half hours, with ties going up: 14.75 hours is 29.5 half hours and becomes
    // 30, or 15:00.
    const auto units = static_cast<std::int64_t>(std::round(hour * 3600000.0 / 1800000.0));
    out.emplace_back(item, midnight + units * kPlanUnitMs);
  }
  return out;
}

std::vector<const PlanItem*> collect_unflagged_refs(const std::vector<const PlanItem*>& items) {
  std::vector<const PlanItem*> out;
  for (const PlanItem* item : items) {
    if (item->due.kind == TaskDue::Kind::On) out.push_back(item);
  }
  return out;
}

std::vector<PlannedTask> plan_task_durations(const std::vector<PlanItem>& items, std::int64_t cursor) {
  std::map<std::int64_t, std::vector<const PlanItem*>> by_day;
  // The ordered map yields the days ascending, as the cursor needs. It holds pointers into items,
  // which must stay in place until planning ends.
  for (const PlanItem& item : items) by_day[item.due.day].push_back(&item);

  std::vector<PlannedTask> planned;
  planned.reserve(items.size());
  for (const auto& [day, day_items] : by_day) {
    const std::int64_t midnight = day * kPlanDayMs;
    auto timed = collect_due_instants(day_items, midnight);
    // Blocks of earlier days may have run past this midnight; the day then starts where they
    // ended.
    cursor = std::max(cursor, midnight);
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::vector<const PlanItem*> undated = collect_unflagged_refs(day_items);
    std::deque<const PlanItem*> queue(undated.begin(), undated.end());
    const std::int64_t day_end = midnight + kPlanDayMs;

    for (const auto& [item, due] : timed) {
      const std::int64_t latest = due - kPlanBlockMs;
      while (!queue.empty()) {
        // Whole units free before the timed task's preferred start; none are left once the cursor
        // has reached it.
        const std::int64_t units = latest > cursor ? (latest - cursor) / kPlanUnitMs : 0;
        if (units < 1) break;
        // With one to three units free the block takes them all; from four on it gets the full
        // length and the loop looks for more room.
        const std::int64_t length = units < 4 ? units * kPlanUnitMs : kPlanBlockMs;
        planned.push_back(PlannedTask{queue.front()->gid, cursor, length, day_end});
        queue.pop_front();
        cursor += length;
      }
      const std::int64_t start = std::max(cursor, latest);
      // Never shorter than one unit, so when the cursor is already close to the due time or past
      // it, the block ends after it.
      const std::int64_t length = due - start > kPlanUnitMs ? due - start : kPlanUnitMs;
      planned.push_back(PlannedTask{item->gid, start, length, due});
      cursor = start + length;
    }
    // What found no room before a timed task gets full blocks, which may run past the end of the
    // day and push the next one back.
    for (const PlanItem* item : queue) {
      planned.push_back(PlannedTask{item->gid, cursor, kPlanBlockMs, day_end});
      cursor += kPlanBlockMs;
    }
  }
  return planned;
}

}  // namespace tidemarrow::asana
