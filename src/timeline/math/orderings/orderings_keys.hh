#pragma once
// The keys every ordering and list step of the engine reads off a slot
// besides its start (slot_start_ms, time_base.hh): its length and its span.
// They are defined once here so that a sort, a partition and a span builder
// can never disagree about when a slot ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// A stretch of time in zoned milliseconds, start included and end excluded.
struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool empty() const { return end <= start; }
  bool operator==(const Span&) const = default;
};

// Slot ids matched by exact text equality; an empty set holds nothing.
using IdSet = std::unordered_set<std::string>;

// References to slots that live in a list the caller keeps unchanged.
using SlotRefs = std::vector<const Slot*>;

// Stored lengths and starts come from outside; an absurd pair must give an
// absurd but defined end, never a signed overflow.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

// `durationMs`, but never less than one quantum.
inline std::int64_t slot_length(const Slot& slot) {
  return slot.duration_ms < kQuantumMs ? kQuantumMs : slot.duration_ms;
}

// (start, start + slot length); a start that does not read counts as 0.
inline Span slot_span(const Slot& slot) {
  const std::int64_t start = slot_start_ms(slot);
  return Span{start, saturating_add(start, slot_length(slot))};
}

// Pending, return or started.
inline bool is_active_status(SlotStatus status) { return !is_fixed_status(status); }

// Unlocked and active: the scheduling pass may move it.
inline bool is_movable(const Slot& slot) { return !slot.is_fixed(); }

inline bool is_listed(const IdSet& ids, const std::string& id) {
  return !ids.empty() && ids.contains(id);
}

}  // namespace tidemarrow
