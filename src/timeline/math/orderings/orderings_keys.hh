#pragma once
// The keys every ordering and list step of the engine reads off a slot
// besides its start: its length and its span.
// They are defined once here so that a sort, a partition and a span builder
// can never disagree about when a slot ends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// A stretch of time, start included and end excluded.
struct Span {
  ZonedMs start;
  ZonedMs end;

  bool empty() const { return end <= start; }
  Duration length() const { return end - start; }
  bool operator==(const Span&) const = default;
};

// Slot ids matched by exact text equality; an empty set holds nothing.
using IdSet = std::unordered_set<std::string>;

// References to slots that live in a list the caller keeps unchanged.
using SlotRefs = std::vector<const Slot*>;

// `durationMs`, but never less than one quantum.
inline Duration slot_length(const Slot& slot) { return std::max(slot.duration_ms, kOneQuantum); }

// (start, start + slot length). Stored lengths and starts come from
// outside: an absurd pair gives an absurd but defined end (saturating_add,
// base/times.hh), never a signed overflow.
inline Span slot_span(const Slot& slot) {
  return Span{slot.start_at, saturating_add(slot.start_at, slot_length(slot))};
}

// Pending, return or started.
inline bool is_active_status(SlotStatus status) { return !is_fixed_status(status); }

// Unlocked and active: the scheduling pass may move it.
inline bool is_movable(const Slot& slot) { return !slot.is_fixed(); }

inline bool is_listed(const IdSet& ids, const std::string& id) {
  return !ids.empty() && ids.contains(id);
}

}  // namespace tidemarrow
