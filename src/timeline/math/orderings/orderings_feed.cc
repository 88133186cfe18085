#include "timeline/math/orderings/orderings_feed.hh"

#include <string_view>
#include <tuple>

#include "timeline/math/orderings/orderings_sort.hh"

namespace tidemarrow {

using orderings_detail::stable_sort_by_key;

void sort_slot_briefs(std::vector<SlotBrief>& briefs) {
  stable_sort_by_key(briefs, [](const SlotBrief& b) {
    return std::tuple<std::string_view, ZonedMs, Duration, std::string_view>(b.id, b.start_at, b.duration_ms,
                                                                             b.delta);
  });
}

void sort_text_text_number(std::vector<SlotTriple>& triples) {
  stable_sort_by_key(triples, [](const SlotTriple& t) {
    return std::tuple<std::string_view, ZonedMs, Duration>(t.id, t.start_at, t.duration_ms);
  });
}

void sort_number_text_pairs(std::vector<TaskStartPair>& pairs) {
  stable_sort_by_key(
      pairs, [](const TaskStartPair& p) { return std::tuple<ZonedMs, std::string_view>(p.start, p.task_id); });
}

void sort_refs_by_first_text(std::vector<const std::string*>& refs) {
  stable_sort_by_key(refs, [](const std::string* ref) { return std::string_view(*ref); });
}

}  // namespace tidemarrow
