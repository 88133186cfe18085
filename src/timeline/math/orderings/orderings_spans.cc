/*
 * Builds span lists from slots and cuts windows out of spans. Spans that only touch do not count
 * as overlapping. collect_nonempty_spans leaves the cutting to span_minus_window and drops the
 * empty parts it may return. The two functions that pick slots differ in ownership:
 * collect_later_offline returns pointers into the caller's list, while collect_obstacles_for
 * returns clones.
 */
#include "timeline/math/orderings/orderings_spans.hh"

#include <algorithm>

namespace tidemarrow {

std::vector<Span> collect_row_spans(const std::vector<Slot>& slots, std::string_view task_id) {
  std::vector<Span> spans;
  for (const Slot& slot : slots) {
    if (slot.task_id() != task_id) spans.push_back(slot_span(slot));
  }
  return spans;
}

SpanRemainder span_minus_window(Span span, Span window) {
  SpanRemainder out;
  if (span.start < window.end && window.start < span.end) {
    // The max and min keep a part from running backwards when the window reaches past the span:
    // [10, 50) minus [20, 30) gives [10, 20) and [30, 50), while minus [0, 30) gives the empty
    // [10, 10) and [30, 50).
    out.parts[0] = Span{span.start, std::max(span.start, window.start)};
    out.parts[1] = Span{std::min(span.end, window.end), span.end};
    out.count = 2;
  } else {
    out.parts[0] = span;
    out.count = 1;
  }
  return out;
}

std::vector<Span> collect_nonempty_spans(const std::vector<Span>& spans, Span window) {
  std::vector<Span> out;
  for (const Span& span : spans) {
    for (const Span& part : span_minus_window(span, window)) {
      if (!part.empty()) out.push_back(part);
    }
  }
  return out;
}

std::vector<Span> collect_slot_spans(const std::vector<Slot>& slots) {
  std::vector<Span> spans;
  spans.reserve(slots.size());
  for (const Slot& slot : slots) spans.push_back(slot_span(slot));
  return spans;
}

std::vector<Span> collect_offline_spans_in_window(const std::vector<Slot>& slots, Span window) {
  std::vector<Span> spans;
  for (const Slot& slot : slots) {
    if (!slot.is_offline()) continue;
    const Span span = slot_span(slot);
    // For a span outside the window the clip comes out reversed, such as start 30 and end 20 for
    // [10, 20) in [30, 40), and the test below has to drop it.
    const Span clipped{std::max(span.start, window.start), std::min(span.end, window.end)};
    if (!clipped.empty()) spans.push_back(clipped);
  }
  return spans;
}

SlotRefs collect_later_offline(const std::vector<Slot>& slots, const Slot& edited, ZonedMs instant, Duration shift,
                               const OtherOfflineTest& is_other_offline_ending_after) {
  SlotRefs refs;
  for (const Slot& slot : slots) {
    if (is_other_offline_ending_after(edited, instant, shift, slot)) refs.push_back(&slot);
  }
  return refs;
}

std::vector<Slot> collect_obstacles_for(const std::vector<Slot>& slots, const Slot& edited) {
  auto started_or_done = [](const Slot& s) {
    return s.status == SlotStatus::Started || s.status == SlotStatus::Done;
  };
  auto left_out = [&](const Slot& s) {
    // An edited Offline slot still has other Offline slots, and work neither started nor done, as
    // obstacles.
    if (edited.is_offline()) return !s.is_offline() && started_or_done(s);
    if (started_or_done(edited)) return s.is_offline();
    return false;
  };
  std::vector<Slot> out;
  for (const Slot& slot : slots) {
    if (!left_out(slot)) out.push_back(clone_slot(slot));
  }
  return out;
}

}  // namespace tidemarrow
