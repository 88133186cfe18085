#include "timeline/math/orderings/orderings_collects.hh"

#include <utility>

namespace tidemarrow {

namespace {

std::vector<Slot> set_lock_on_listed(std::vector<Slot> slots, const IdSet& ids, bool locked) {
  if (ids.empty()) return slots;
  for (Slot& slot : slots) {
    if (ids.contains(slot.id)) slot.locked = locked;
  }
  return slots;
}

void raise_length(Slot& slot) { slot.duration_ms = slot_length(slot); }

}  // namespace

std::vector<Slot> apply_lock_if_listed(std::vector<Slot> slots, const IdSet& ids) {
  return set_lock_on_listed(std::move(slots), ids, true);
}

std::vector<Slot> lock_listed_in_place(std::vector<Slot> slots, const IdSet& ids) {
  return set_lock_on_listed(std::move(slots), ids, true);
}

std::vector<Slot> unlock_listed_in_place(std::vector<Slot> slots, const IdSet& ids) {
  return set_lock_on_listed(std::move(slots), ids, false);
}

std::vector<Slot> raise_lengths_in_place(std::vector<Slot> slots) {
  for (Slot& slot : slots) raise_length(slot);
  return slots;
}

std::vector<Slot> shift_tail_in_place(std::vector<Slot> slots, std::size_t edited_pos, Duration shift) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    // A fixed slot after the edited one stays, but does not stop the shift of
    // the movable slots after it.
    const bool shifts = shift != Duration(0) && (i == edited_pos || (i > edited_pos && is_movable(slot)));
    if (shifts) {
      slot = place_slot(slot, saturating_add(slot.start_at, shift), slot_length(slot));
    } else {
      raise_length(slot);
    }
  }
  return slots;
}

std::vector<Slot> lay_back_to_back_in_place(std::vector<Slot> slots, ZonedMs cursor) {
  std::int64_t position = 0;
  for (Slot& slot : slots) {
    const Duration length = slot_length(slot);
    if (is_movable(slot)) {
      slot = place_slot(slot, cursor, length);
      cursor = saturating_add(cursor, length);
    }
    slot.duration_ms = length;
    slot.sort_order = position++;
  }
  return slots;
}

std::vector<Slot> drop_listed_slots(std::vector<Slot> slots, const IdSet& ids) {
  if (ids.empty()) return slots;
  std::vector<Slot> kept;
  kept.reserve(slots.size());
  for (Slot& slot : slots) {
    if (!ids.contains(slot.id)) kept.push_back(std::move(slot));
  }
  return kept;
}

std::vector<std::string> collect_stale_holes(const std::vector<std::string>& hole_ids,
                                             const std::vector<Slot>& loaded, const SlotsByRow& rows,
                                             const HoleStillOpenTest& hole_still_open) {
  std::vector<std::string> stale;
  for (const std::string& hole_id : hole_ids) {
    const Slot* slot = nullptr;
    for (const Slot& candidate : loaded) {
      if (candidate.id == hole_id) {
        slot = &candidate;
        break;
      }
    }
    if (slot == nullptr) {
      stale.push_back(hole_id);
      continue;
    }
    const auto row = rows.find(slot->row_id);
    if (row == rows.end() || !hole_still_open(row->second, hole_id)) stale.push_back(hole_id);
  }
  return stale;
}

std::vector<Slot> rejoin_pieces_in_place(std::vector<Slot> slots, const std::unordered_set<std::size_t>& drop,
                                         std::unordered_map<std::size_t, Slot> joined) {
  // Compacted in place: each kept slot moves at most once, to its new place.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (drop.contains(i)) continue;
    auto replacement = joined.find(i);
    if (replacement != joined.end()) {
      slots[kept] = std::move(replacement->second);
      joined.erase(replacement);
    } else if (kept != i) {
      slots[kept] = std::move(slots[i]);
    }
    ++kept;
  }
  slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(kept), slots.end());
  return slots;
}

std::vector<std::vector<Slot>> take_row_groups(const std::vector<std::string>& keys, SlotsByRow groups) {
  std::vector<std::vector<Slot>> out;
  for (const std::string& key : keys) {
    auto group = groups.find(key);
    if (group == groups.end()) continue;
    out.push_back(std::move(group->second));
    groups.erase(group);
  }
  return out;
}

}  // namespace tidemarrow
