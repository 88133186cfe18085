#pragma once
// Due dates of imported tasks in the app time zone, and the first plan of
// a person's dated tasks, day by day: a task due at an hour is worked on in
// the two hours before it, date-only tasks fill the time before the timed
// ones and follow the day's last one. All instants are zoned milliseconds.

#include <cstdint>
#include <string>
#include <vector>

#include "asana/wire_records.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::asana {

inline constexpr std::int64_t kPlanDayMs = 86400000;
inline constexpr std::int64_t kPlanUnitMs = 1800000;
inline constexpr std::int64_t kPlanBlockMs = 7200000;

struct TaskDue {
  enum class Kind { None, On, At };
  Kind kind = Kind::None;
  std::int64_t day = 0;  // days since 1970-01-01 in the app zone
  double hour = 0;       // for At: hours plus minutes / 60
  bool operator==(const TaskDue&) const = default;
};

struct PlanItem {
  TaskDue due;
  std::string gid;
};

struct PlannedTask {
  std::string gid;
  std::int64_t start = 0;
  std::int64_t duration = 0;
  std::int64_t deadline = 0;
  bool operator==(const PlannedTask&) const = default;
};

// From due_at (RFC 3339, read in `zone`) else due_on ("%Y-%m-%d").
TaskDue task_due(const WireTask& task, const Zone& zone);

struct DatedTask {
  const WireTask* task;
  TaskDue due;
};
std::vector<PlanItem> collect_dated_tasks(const std::vector<DatedTask>& tasks);

// (item, due instant) for each timed item, in input order.
std::vector<std::pair<const PlanItem*, std::int64_t>> collect_due_instants(const std::vector<const PlanItem*>& items,
                                                                           std::int64_t midnight);
std::vector<const PlanItem*> collect_unflagged_refs(const std::vector<const PlanItem*>& items);

// One PlannedTask per item, in planning order.
std::vector<PlannedTask> plan_task_durations(const std::vector<PlanItem>& items, std::int64_t cursor);

}  // namespace tidemarrow::asana
