/*
 * Sorts slots, pointers to slots and positions by keys taken from the slots. Most functions only
 * choose a key and hand it to stable_sort_by_key; where several fields count they are packed in a
 * pair or tuple, which goes on to the next field only on a tie. The pointer and position sorts
 * reorder just their own list, so the slots must stay in place meanwhile. For the overlap check,
 * span_triple_of builds the items that sort_spans_by_start_end_id puts in order.
 */
#include "timeline/math/orderings/orderings_slots.hh"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "timeline/math/orderings/orderings_sort.hh"

namespace tidemarrow {

using orderings_detail::stable_sort_by_key;

// ---- By start --------------------------------------------------------------

void sort_slots_by_start_then_order(std::vector<Slot>& slots) {
  stable_sort_by_key(slots, [](const Slot& s) { return std::pair(s.start_at.ms(), s.sort_order); });
}

void sort_slots_by_start(std::vector<Slot>& slots) {
  stable_sort_by_key(slots, [](const Slot& s) { return s.start_at.ms(); });
}

void sort_slot_refs_by_start(SlotRefs& refs) {
  stable_sort_by_key(refs, [](const Slot* s) { return s->start_at.ms(); });
}

// ---- Row order, identity and pins ------------------------------------------

// std::string_view compares through char_traits<char>, which orders bytes as
// unsigned values: "B" < "a" < "b" < "é", "a10" < "a9".

void sort_slots_by_order_then_id(std::vector<Slot>& slots) {
  // The key views the slot's id without copying it, which works because the helper moves slots
  // only after its last comparison.
  stable_sort_by_key(slots, [](const Slot& s) { return std::pair(s.sort_order, std::string_view(s.id)); });
}

void sort_slot_refs_by_id(SlotRefs& refs) {
  stable_sort_by_key(refs, [](const Slot* s) { return std::string_view(s->id); });
}

void sort_slot_refs_listed_last(SlotRefs& refs, const std::vector<std::string>& pinned_ids) {
  auto is_pinned = [&](const Slot& s) {
    return std::find(pinned_ids.begin(), pinned_ids.end(), s.id) != pinned_ids.end();
  };
  // false sorts before true, so an unpinned slot at 900 still comes before a pinned one at 100.
  stable_sort_by_key(refs, [&](const Slot* s) { return std::tuple(is_pinned(*s), s->start_at.ms(), s->sort_order); });
}

void sort_slot_indices_by_start(std::vector<std::size_t>& positions, const std::vector<Slot>& slots) {
  stable_sort_by_key(positions, [&](std::size_t i) { return slots[i].start_at.ms(); });
}

// A text is its own key, so no separate list of keys is needed.
void sort_texts(std::vector<std::string>& texts) { std::stable_sort(texts.begin(), texts.end()); }

// ---- Positions and span triples --------------------------------------------

bool by_start_then_order_at(const std::vector<Slot>& slots, std::size_t i, std::size_t j) {
  const Slot& a = slots[i];
  const Slot& b = slots[j];
  // Equal start and order give false both ways, as the standard sorts require of a comparison.
  return std::pair(a.start_at.ms(), a.sort_order) < std::pair(b.start_at.ms(), b.sort_order);
}

void sort_slot_indices_by_start_then_order(std::vector<std::size_t>& positions,
                                           const std::vector<Slot>& slots) {
  stable_sort_by_key(positions, [&](std::size_t i) { return std::pair(slots[i].start_at.ms(), slots[i].sort_order); });
}

SpanTriple span_triple_of(const Slot& slot) {
  const Span span = slot_span(slot);
  return SpanTriple{span.start, span.end, &slot};
}

void sort_spans_by_start_end_id(std::vector<SpanTriple>& triples) {
  stable_sort_by_key(triples, [](const SpanTriple& t) {
    return std::tuple(t.start, t.end, std::string_view(t.slot->id));
  });
}

}  // namespace tidemarrow
