#pragma once
// What giving a done task back needs besides the request: an independent
// copy of the new 'return' piece, and the refusal for a person without an
// Asana account.

#include <optional>
#include <string_view>

#include "timeline/types/slot.hh"

namespace tidemarrow::asana {

inline constexpr std::string_view kNoAsanaAccountToGiveBack =
    "This person has no Asana account to give the task back to";

// A full copy of the slot (every text owned), or nothing for nothing.
inline std::optional<Slot> clone_optional_slot(const Slot* slot) {
  if (slot == nullptr) return std::nullopt;
  return *slot;
}

}  // namespace tidemarrow::asana
