#pragma once
// Orders of slots, of references to slots and of positions in a slot list:
// by start, by row order, by id, with pinned slots last, and the
// (start, end, id) order of the overlap check. All are stable: slots whose
// keys are equal keep the order they came in.


#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// ---- By start --------------------------------------------------------------

// Start key, then `sortOrder`.
void sort_slots_by_start_then_order(std::vector<Slot>& slots);
// Start key only; `sortOrder` plays no part.
void sort_slots_by_start(std::vector<Slot>& slots);
// Start key of the referenced slot; the referenced list stays as it is.
void sort_slot_refs_by_start(SlotRefs& refs);

// ---- Row order, identity and pins ------------------------------------------

// `sortOrder`, then `id` in byte order: the order a row is laid out in.
void sort_slots_by_order_then_id(std::vector<Slot>& slots);
// `id` in byte order.
void sort_slot_refs_by_id(SlotRefs& refs);
// Slots whose id is in `pinned_ids` after all others; within each group by
// start key, then `sortOrder`. Ids match exactly (no trimming, no case folding).
void sort_slot_refs_listed_last(SlotRefs& refs, const std::vector<std::string>& pinned_ids);
// Positions into `slots`, by the start key of the slot at each position. Every
// position must index `slots`.
void sort_slot_indices_by_start(std::vector<std::size_t>& positions, const std::vector<Slot>& slots);
// Plain texts in byte order.
void sort_texts(std::vector<std::string>& texts);

// ---- Positions and span triples --------------------------------------------

// True when the slot at `i` comes strictly before the slot at `j`: start key,
// then `sortOrder`.
bool by_start_then_order_at(const std::vector<Slot>& slots, std::size_t i, std::size_t j);
// Positions into `slots`, by start key, then `sortOrder` of the slot at each.
void sort_slot_indices_by_start_then_order(std::vector<std::size_t>& positions,
                                           const std::vector<Slot>& slots);

// One slot as the overlap check sees it: its span (with the one-quantum
// minimum) and the slot itself, which must outlive the triple.
struct SpanTriple {
  ZonedMs start;
  ZonedMs end;
  const Slot* slot = nullptr;
};
SpanTriple span_triple_of(const Slot& slot);

// Start, then end, then the slot's `id` in byte order.
void sort_spans_by_start_end_id(std::vector<SpanTriple>& triples);

}  // namespace tidemarrow
