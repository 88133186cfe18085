#pragma once
// The orders and list steps of deadline placement and overdue marking: task
// bundles ordered by start or by how urgent they are, a task's piece ids with
// the task id first, the split around a deadline, and the span lists both
// operations (and the started-inside-Offline test) read off a row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// A deadline that never comes: a task without one sorts after every dated
// task and is never late.
inline constexpr ZonedMs kNoDeadline = ZonedMs::max();

// One task of a row with the pieces that may move.
struct TaskBundle {
  // The start of the earliest piece; absent only on the bundle of a task
  // that is being placed and has no place yet.
  std::optional<ZonedMs> start_ms;
  std::string task_id;
  // In start order; never empty.
  std::vector<Slot> pieces;
  // The earliest piece's deadline, kNoDeadline when it has none.
  ZonedMs deadline_ms = kNoDeadline;
  // The sum of the pieces' slot lengths.
  Duration length_ms;
};

// ---- Orders of bundles -----------------------------------------------------
// Start (absent first), then task id in byte order.
bool by_optional_time_then_text(const TaskBundle& a, const TaskBundle& b);
void sort_by_optional_time_then_text(std::vector<TaskBundle>& bundles);

// 0: under way; 1: overdue; 2: has a started piece; 3: anything else. The
// sets are tested in that order, so a task in both sets is under way.
int membership_rank(const IdSet& under_way_tasks, const IdSet& overdue_tasks, const TaskBundle& bundle);
// Rank; then, within ranks 1 and 3 only, deadline; then start (absent
// first); then task id.
bool by_membership_rank(const IdSet& under_way_tasks, const IdSet& overdue_tasks, const TaskBundle& a,
                        const TaskBundle& b);
void sort_by_membership_rank(std::vector<TaskBundle>& bundles, const IdSet& under_way_tasks,
                             const IdSet& overdue_tasks);

// ---- Piece ids ---------------------------------------------------------------
// Texts equal to `given_id` move to the front; everything else keeps its
// order. The first laid piece of a task then keeps the task id.
void sort_given_id_first(std::vector<std::string>& ids, const std::string& given_id);

// ---- Split and spans ---------------------------------------------------------
struct BundlePartition {
  // Deadline strictly after the given one: these give way.
  std::vector<TaskBundle> later;
  // The others, an equal deadline included.
  std::vector<TaskBundle> rest;
};
// Both lists keep input order. Against kNoDeadline no bundle is later.
BundlePartition partition_by_later_deadline(std::vector<TaskBundle> bundles, ZonedMs deadline);

// The span of every kept slot, then of every piece of the rest bundles, then
// of the later bundles, in that order and with nothing skipped.
std::vector<Span> collect_busy_spans(const std::vector<Slot>& kept, const std::vector<TaskBundle>& rest,
                                     const std::vector<TaskBundle>& later);

// The spans of the Offline slots, in list order, whatever their status or lock.
std::vector<Span> collect_offline_spans(const std::vector<Slot>& slots);

}  // namespace tidemarrow
