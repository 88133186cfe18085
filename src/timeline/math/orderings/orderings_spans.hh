#pragma once
// Span lists the scheduling pass builds from a row: what a moving piece must
// skip, what is left of a span once a window is cut out, a day's Offline
// spans. Also two picks of slots: the Offline slots near a moved edge and the
// slots an edited slot may bump into. Every span of a slot here is its span
// with the one-quantum minimum (slot_span).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// The spans of every slot of another task, in list order; status and lock
// play no part.
std::vector<Span> collect_row_spans(const std::vector<Slot>& slots, std::string_view task_id);

// Locked, blocked or reserved: placed slots that the movable ones must skip.
inline bool blocks_placement(const Slot& slot) {
  return slot.locked || slot.status == SlotStatus::Blocked || slot.status == SlotStatus::Reserved;
}
// The spans of the blocking slots among the placed ones, in the map's own
// order. Any map from id to Slot serves (its value_type a pair).
template <class SlotMap>
std::vector<Span> collect_blocked_spans(const SlotMap& placed) {
  std::vector<Span> spans;
  for (const auto& entry : placed) {
    if (blocks_placement(entry.second)) spans.push_back(slot_span(entry.second));
  }
  return spans;
}

// The parts of a span outside a window: the span itself when the two do not
// overlap, else the part before and the part after (either may be empty).
struct SpanRemainder {
  std::array<Span, 2> parts{};
  std::size_t count = 0;
  const Span* begin() const { return parts.data(); }
  const Span* end() const { return parts.data() + count; }
};
SpanRemainder span_minus_window(Span span, Span window);

// Every input span with the window cut out, non-empty parts only, in input
// order; parts are neither merged nor sorted.
std::vector<Span> collect_nonempty_spans(const std::vector<Span>& spans, Span window);

// One span per slot, in list order.
std::vector<Span> collect_slot_spans(const std::vector<Slot>& slots);

// The spans of the Offline slots clipped to the window; only those that keep
// some time inside it.
std::vector<Span> collect_offline_spans_in_window(const std::vector<Slot>& slots, Span window);

// The engine's test of whether `candidate` is another Offline slot that still
// ends after `instant` once the edited slot moves by `shift`.
using OtherOfflineTest =
    std::function<bool(const Slot& edited, ZonedMs instant, Duration shift, const Slot& candidate)>;
// References to the slots of `slots` that pass the test, in list order.
SlotRefs collect_later_offline(const std::vector<Slot>& slots, const Slot& edited, ZonedMs instant, Duration shift,
                               const OtherOfflineTest& is_other_offline_ending_after);

// Copies of the slots that may stand in the edited slot's way. An Offline
// slot may overlap started and done work and the other way round, so those
// are left out; the edited slot itself is kept when it is in the list.
std::vector<Slot> collect_obstacles_for(const std::vector<Slot>& slots, const Slot& edited);

}  // namespace tidemarrow
