#include "timeline/math/orderings/orderings_deadline.hh"

#include <string_view>
#include <tuple>

#include "timeline/math/orderings/orderings_sort.hh"

namespace tidemarrow {
namespace {

using orderings_detail::stable_sort_by_key;

// An absent start sorts before every present one, the epoch and negative
// starts included. String views compare byte by byte as unsigned values.
std::tuple<int, ZonedMs, std::string_view> time_then_text_key(const TaskBundle& b) {
  return {b.start_ms ? 1 : 0, b.start_ms.value_or(ZonedMs()), b.task_id};
}

bool deadline_decides(int rank) { return rank == 1 || rank == 3; }

std::tuple<int, ZonedMs, int, ZonedMs, std::string_view> rank_key(const IdSet& under_way, const IdSet& overdue,
                                                                  const TaskBundle& b) {
  const int rank = membership_rank(under_way, overdue, b);
  return {rank, deadline_decides(rank) ? b.deadline_ms : ZonedMs(), b.start_ms ? 1 : 0,
          b.start_ms.value_or(ZonedMs()), b.task_id};
}

}  // namespace

bool by_optional_time_then_text(const TaskBundle& a, const TaskBundle& b) {
  return time_then_text_key(a) < time_then_text_key(b);
}

void sort_by_optional_time_then_text(std::vector<TaskBundle>& bundles) {
  stable_sort_by_key(bundles, time_then_text_key);
}

int membership_rank(const IdSet& under_way_tasks, const IdSet& overdue_tasks, const TaskBundle& bundle) {
  if (is_listed(under_way_tasks, bundle.task_id)) return 0;
  if (is_listed(overdue_tasks, bundle.task_id)) return 1;
  for (const Slot& piece : bundle.pieces) {
    if (piece.status == SlotStatus::Started) return 2;
  }
  return 3;
}

bool by_membership_rank(const IdSet& under_way_tasks, const IdSet& overdue_tasks, const TaskBundle& a,
                        const TaskBundle& b) {
  return rank_key(under_way_tasks, overdue_tasks, a) < rank_key(under_way_tasks, overdue_tasks, b);
}

void sort_by_membership_rank(std::vector<TaskBundle>& bundles, const IdSet& under_way_tasks,
                             const IdSet& overdue_tasks) {
  stable_sort_by_key(bundles,
                     [&](const TaskBundle& b) { return rank_key(under_way_tasks, overdue_tasks, b); });
}

void sort_given_id_first(std::vector<std::string>& ids, const std::string& given_id) {
  stable_sort_by_key(ids, [&](const std::string& id) { return id == given_id ? 0 : 1; });
}

BundlePartition partition_by_later_deadline(std::vector<TaskBundle> bundles, ZonedMs deadline) {
  BundlePartition out;
  for (TaskBundle& b : bundles) {
    (b.deadline_ms > deadline ? out.later : out.rest).push_back(std::move(b));
  }
  return out;
}

std::vector<Span> collect_busy_spans(const std::vector<Slot>& kept, const std::vector<TaskBundle>& rest,
                                     const std::vector<TaskBundle>& later) {
  std::size_t count = kept.size();
  for (const auto* list : {&rest, &later}) {
    for (const TaskBundle& b : *list) count += b.pieces.size();
  }
  std::vector<Span> spans;
  spans.reserve(count);
  for (const Slot& s : kept) spans.push_back(slot_span(s));
  for (const auto* list : {&rest, &later}) {
    for (const TaskBundle& b : *list) {
      for (const Slot& piece : b.pieces) spans.push_back(slot_span(piece));
    }
  }
  return spans;
}

std::vector<Span> collect_offline_spans(const std::vector<Slot>& slots) {
  std::vector<Span> spans;
  for (const Slot& s : slots) {
    if (s.is_offline()) spans.push_back(slot_span(s));
  }
  return spans;
}

}  // namespace tidemarrow
