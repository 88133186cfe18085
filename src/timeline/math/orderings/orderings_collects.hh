#pragma once
// List steps that turn one list of the scheduling pass into the next: lock
// and unlock listed slots around a pass, raise short lengths, shift a row's
// tail, lay a row back to back, drop or replace listed slots, group rows, and
// pick the open holes that no longer hold. Each step takes its input over and
// hands back a list in input order with at most as many items.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

using SlotsByRow = std::unordered_map<std::string, std::vector<Slot>>;

// `locked` set to true on the listed slots; the others keep their own flag.
std::vector<Slot> apply_lock_if_listed(std::vector<Slot> slots, const IdSet& ids);
std::vector<Slot> lock_listed_in_place(std::vector<Slot> slots, const IdSet& ids);
// `locked` set to false on the listed slots, even when they were locked
// before the pass.
std::vector<Slot> unlock_listed_in_place(std::vector<Slot> slots, const IdSet& ids);

// `durationMs` raised to one quantum; times stay, so a short slot keeps its
// old `endAt`.
std::vector<Slot> raise_lengths_in_place(std::vector<Slot> slots);

// Over a row in (`sortOrder`, `id`) order: the slot at `edited_pos` and every
// later movable slot move by `shift` (placed for their slot length); the
// others keep their times. Lengths below one quantum are raised either way.
std::vector<Slot> shift_tail_in_place(std::vector<Slot> slots, std::size_t edited_pos, Duration shift);

// Over a row in (`sortOrder`, `id`) order: `sortOrder` becomes the position,
// lengths are raised to one quantum, and the movable slots are laid one after
// another from `cursor`; fixed slots keep their times and take no room.
std::vector<Slot> lay_back_to_back_in_place(std::vector<Slot> slots, ZonedMs cursor);

// The slots whose id is not listed.
std::vector<Slot> drop_listed_slots(std::vector<Slot> slots, const IdSet& ids);

// The engine's test of whether a hole (a slot id) is still open in its row.
using HoleStillOpenTest = std::function<bool(const std::vector<Slot>& row, const std::string& hole_id)>;
// The open-hole ids that no longer hold: their slot is gone, its row is gone,
// or the test says the hole has closed. In input order.
std::vector<std::string> collect_stale_holes(const std::vector<std::string>& hole_ids, const std::vector<Slot>& loaded,
                                             const SlotsByRow& rows, const HoleStillOpenTest& hole_still_open);

// Drops the slots at the positions in `drop` and puts each joined slot in
// place of the slot at its position; a position in both is dropped.
std::vector<Slot> rejoin_pieces_in_place(std::vector<Slot> slots, const std::unordered_set<std::size_t>& drop,
                                         std::unordered_map<std::size_t, Slot> joined);

// The group of each key, in key order; a key without a group, or whose group
// was already taken, yields nothing.
std::vector<std::vector<Slot>> take_row_groups(const std::vector<std::string>& keys, SlotsByRow groups);

}  // namespace tidemarrow
