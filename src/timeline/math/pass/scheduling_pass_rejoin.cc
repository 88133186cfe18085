/*
 * Joins pieces of a task by two separate routes. The first works on positions in the row: movable
 * pieces are grouped by task, each group is either left cut or summed into one joined slot, and
 * the row itself changes only in a last step, so the positions stay valid until then. The second
 * sorts the row by time and compares neighbours only, joining pieces whose ends meet without
 * looking at pins or holes.
 */
#include "timeline/math/pass/scheduling_pass_rejoin.hh"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "timeline/math/orderings/orderings_collects.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/offline/started_offline.hh"

namespace tidemarrow {
namespace {

// Positions of the movable pieces of each task, tasks in order of first
// appearance, pieces in row order.
std::vector<std::vector<std::size_t>> group_movable_pieces(const std::vector<Slot>& slots,
                                                           const IdSet& stay_in_place) {
  // Keyed by the slots' own ids, which outlive the map.
  std::unordered_map<std::string_view, std::size_t> group_of_task;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (!is_movable(s) || stay_in_place.contains(s.id)) continue;
    // The size before the insert is the index the new group is about to get, so the map and the
    // list of groups stay in step.
    const auto [it, inserted] = group_of_task.try_emplace(s.task_id(), groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

// The starts of a row's movable slots, sorted, to ask which of them start
// within a stretch of time.
struct MovableStarts {
  std::vector<std::pair<ZonedMs, std::size_t>> by_start;  // (start, position)

  explicit MovableStarts(const std::vector<Slot>& slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (is_movable(slots[i])) by_start.emplace_back(slots[i].start_at, i);
    }
    // The binary search in user_arranged relies on this order.
    std::sort(by_start.begin(), by_start.end());
  }
};

// An open hole behind an earlier piece, or another task's movable work
// starting between the pieces, is an arrangement the user made: keep the
// cuts.
bool user_arranged(const std::vector<Slot>& slots, const MovableStarts& movable,
                   const std::vector<std::size_t>& group, const std::string& task, const OpenHoles& holes) {
  // The window runs from the earliest start to the latest end. With pieces at 9-10 and 13-14,
  // another task's slot starting at 11 keeps the cuts, while one starting at 14 does not, as the
  // end is exclusive.
  ZonedMs earliest = ZonedMs::max();
  ZonedMs latest_start = ZonedMs::min();
  ZonedMs latest_end = ZonedMs::min();
  for (std::size_t i : group) {
    const ZonedMs start = slots[i].start_at;
    earliest = std::min(earliest, start);
    latest_start = std::max(latest_start, start);
    latest_end = std::max(latest_end, saturating_add(start, slot_length(slots[i])));
  }
  for (std::size_t i : group) {
    // A hole on the piece that starts last is ignored, since no piece of the group comes after it.
    if (slots[i].start_at < latest_start && holes.contains(slots[i].id)) return true;
  }
  // Position 0 sorts before any other at the same instant, so a slot starting exactly at the
  // earliest start is examined too.
  auto it = std::lower_bound(movable.by_start.begin(), movable.by_start.end(),
                             std::pair<ZonedMs, std::size_t>(earliest, 0));
  for (; it != movable.by_start.end() && it->first < latest_end; ++it) {
    if (slots[it->second].task_id() != task) return true;
  }
  return false;
}

}  // namespace

std::vector<Slot> rejoin_task_parts(std::vector<Slot> slots, const std::vector<std::string>& pinned_ids,
                                    const OpenHoles& holes) {
  const IdSet pinned(pinned_ids.begin(), pinned_ids.end());
  const IdSet stay_in_place = started_inside_offline_ids(slots);
  const MovableStarts movable(slots);

  std::unordered_map<std::size_t, Slot> joined_at;
  std::unordered_set<std::size_t> dropped;

  for (const std::vector<std::size_t>& group : group_movable_pieces(slots, stay_in_place)) {
    if (group.size() < 2) continue;
    const std::string task = slots[group.front()].task_id();

    // With several pinned pieces, the first in row order decides the start.
    const auto pinned_piece = std::find_if(group.begin(), group.end(),
                                           [&](std::size_t i) { return is_listed(pinned, slots[i].id); });
    const bool is_pinned = pinned_piece != group.end();
    if (!is_pinned && user_arranged(slots, movable, group, task, holes)) continue;

    std::size_t anchor = group.front();
    if (is_pinned) {
      anchor = *pinned_piece;
    } else {
      for (std::size_t i : group) {
        // The strict comparison leaves the earlier row position as anchor when two pieces start
        // together.
        if (slots[i].start_at < slots[anchor].start_at) anchor = i;
      }
    }
    const auto first_piece =
        std::find_if(group.begin(), group.end(), [&](std::size_t i) { return slots[i].id == task; });
    // The anchor gives the start and the place in the row, the keeper gives the slot's identity.
    // They differ when the piece carrying the task's own id is not the anchor.
    const std::size_t keeper = first_piece != group.end() ? *first_piece : anchor;

    Duration total;
    // Only the lengths count, not the gaps: pieces at 9-10 and 13-14 become two hours from 9.
    for (std::size_t i : group) total = saturating_add(total, slot_length(slots[i]));

    Slot joined = place_slot(slots[keeper], slots[anchor].start_at, total);
    // A keeper with another id must go on naming its task here, or the link to it would be lost.
    joined.part_of = slots[keeper].id == task ? std::string() : task;
    joined_at.emplace(anchor, std::move(joined));
    for (std::size_t i : group) {
      // This may drop the keeper's old position as well; its content lives on in the joined slot.
      if (i != anchor) dropped.insert(i);
    }
  }
  if (joined_at.empty()) return slots;
  return rejoin_pieces_in_place(std::move(slots), dropped, std::move(joined_at));
}

std::vector<Slot> merge_touching_pieces(std::vector<Slot> slots) {
  sort_slots_by_start_then_order(slots);
  // Merged in place: a slot that stays moves only when an earlier one
  // merged into its neighbour, and then once.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& s = slots[i];
    if (kept > 0) {
      Slot& last = slots[kept - 1];
      const Span last_span = slot_span(last);
      // The ends must meet exactly. Pieces that overlap, or have another slot between them in the
      // sorted order, stay separate.
      if (is_movable(last) && is_movable(s) && last.task_id() == s.task_id() &&
          last_span.end == s.start_at) {
        // The grown slot is what the next one is compared with, so 9-10, 10-11 and 11-12 end as a
        // single 9-12.
        last = place_slot(last, last_span.start, saturating_add(slot_length(last), slot_length(s)));
        continue;
      }
    }
    // The check avoids moving a slot onto itself, which could empty it.
    if (kept != i) slots[kept] = std::move(s);
    ++kept;
  }
  slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(kept), slots.end());
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i].sort_order = static_cast<std::int64_t>(i);
  return slots;
}

}  // namespace tidemarrow
