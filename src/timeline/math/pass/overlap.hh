#pragma once
// The overlap check that guards the saving of a row: two slots of a row may
// not overlap, except that an Offline slot may lie over a started or done
// slot (a record of work that happened during off-duty time).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// The refusal a row save gives when the row holds a forbidden overlap.
inline constexpr std::string_view kOverlapRefusal = "Can't place it there — it would overlap";

struct OverlapPair {
  std::string first_id;
  std::string second_id;
  bool operator==(const OverlapPair&) const = default;
};

// The first forbidden overlap in (start, end, id) order, or nothing. Spans
// count at least one quantum; slots that only touch do not overlap.
std::optional<OverlapPair> find_overlapping_slots(const std::vector<Slot>& slots);

// The same check as a status: the refusal text when the row overlaps.
Status check_no_overlap(const std::vector<Slot>& slots);

}  // namespace tidemarrow
