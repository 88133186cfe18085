/*
 * Lays a row's remaining work out again from an instant on, and separately works out the span of a
 * piece that must end at a given moment. The re-plan splits the row into slots that stay and slots
 * that flow, turns the staying ones into obstacles, and lays the rest in start order behind a
 * cursor. The span calculation rounds to the quantum grid first and then moves clear of the
 * blocked spans.
 */
#include "timeline/math/deadlines/replan_from.hh"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "timeline/math/deadlines/bundle_laying.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/orderings/orderings_partitions.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/orderings/orderings_spans.hh"
#include "timeline/math/pass/scheduling_pass_rejoin.hh"
#include "timeline/math/offline/started_offline.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

// To the nearest quantum; exactly halfway goes to the later one.
std::int64_t round_to_quantum(std::int64_t ms) {
  // Floor division keeps the halfway rule for negative values too: with a quantum of 10, 15
  // becomes 20 and -15 becomes -10.
  return floor_div(saturating_add(Duration(ms), kOneQuantum / 2).ms(), kQuantumMs) * kQuantumMs;
}
ZonedMs round_to_quantum(ZonedMs t) { return ZonedMs(round_to_quantum(t.ms())); }

}  // namespace

std::vector<Slot> replan_row_from(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots, ZonedMs from_ms) {
  const std::string person = slots.empty() ? std::string() : slots.front().assignee_id;

  auto [stay, replannable] = partition_replannable(std::move(slots), from_ms);

  // The Offline check needs both halves: Offline slots are blocked and so lie in `stay`, while the
  // work to test may lie in `replannable`.
  std::vector<Slot> whole_row = stay;
  whole_row.insert(whole_row.end(), replannable.begin(), replannable.end());
  // Done work, work started during Offline time, and missed records keep
  // their place: a missed record marks where work was missed.
  IdSet held = started_inside_offline_ids(whole_row);
  for (const Slot& s : replannable) {
    if (s.status == SlotStatus::Missed) held.insert(s.id);
  }
  auto [held_slots, reflow] = partition_done_or_listed(std::move(replannable), held);
  for (Slot& s : held_slots) stay.push_back(std::move(s));

  std::vector<Span> cutting;
  std::vector<Span> skipped;
  for (const Slot& s : stay) (blocks_placement(s) ? cutting : skipped).push_back(slot_span(s));

  // Ids of slots still waiting to be laid count as used too, so a fresh piece id cannot equal one
  // that a later slot keeps.
  IdSet used;
  for (const Slot& s : stay) used.insert(s.id);
  for (const Slot& s : reflow) used.insert(s.id);

  sort_slots_by_start_then_order(reflow);
  reflow = rejoin_task_parts(reflow, {}, holes);

  // End of the work laid last. With the cursor at 100, a slot starting at 80 is laid from 100,
  // while one starting at 120 keeps its start and the gap before it.
  std::optional<ZonedMs> cursor;
  for (const Slot& x : reflow) {
    const ZonedMs s = x.start_at;
    ZonedMs start = s;
    DaysOff days_off = DaysOff::Respect;
    if (cursor && *cursor > s) {
      start = *cursor;
    } else if (is_day_off(cal, person, day_window_ms(cal, person, s).day)) {
      // Work the user put on a day off stays there and runs on through it.
      days_off = DaysOff::Ignore;
    }
    const std::vector<Span> pieces = fit_whole_length(cal, person, start, slot_length(x), cutting, skipped, days_off);
    if (pieces.empty()) {
      // Without room the slot keeps its old place and the cursor does not move, so the next slot
      // is not pushed behind it.
      stay.push_back(x);
      continue;
    }
    cursor = pieces.back().end;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      Slot piece = place_slot(x, pieces[k].start, pieces[k].length());
      if (k > 0) {
        piece.id = unique_piece_id(x, pieces[k].start, used);
        piece.part_of = x.task_id();
      }
      stay.push_back(std::move(piece));
    }
  }
  return merge_touching_pieces(std::move(stay));
}

Span snap_piece_span(const Slot& slot, ZonedMs end_ms, const std::vector<Span>& blocked) {
  const ZonedMs e = round_to_quantum(end_ms);
  const ZonedMs s = slot.start_at;
  ZonedMs start;
  // A slot starting at or after the new end cannot keep its start, so its rounded length is
  // measured back from the end: with a quantum of 10, length 23 and end 40 give 20 to 40.
  if (s < e) {
    start = round_to_quantum(s);
  } else {
    const Duration length(std::max(round_to_quantum(slot_length(slot).ms()), kQuantumMs));
    start = e - length;
  }
  // The start may round up onto the end, as 17 does for an end of 20; the end then becomes 30.
  ZonedMs end = std::max(e, saturating_add(start, kOneQuantum));

  std::vector<Span> spans = blocked;
  sort_spans(spans);
  // Each span can push the start at most once (afterwards it ends at or
  // before the start), so the search ends.
  for (bool moved = true; moved;) {
    moved = false;
    for (const Span& b : spans) {
      // Spans that only touch do not collide. A piece at 20 to 40 meeting a block at 10 to 30
      // shrinks to 30 to 40; a block at 10 to 40 moves it to 40 to 50.
      if (b.start < end && b.end > start) {
        start = b.end;
        end = std::max(end, saturating_add(b.end, kOneQuantum));
        moved = true;
        break;
      }
    }
  }
  return Span{start, end};
}

}  // namespace tidemarrow
