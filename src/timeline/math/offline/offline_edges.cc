/*
 * Moves one edge of an Offline slot and lets a second Offline slot of the same day absorb the
 * difference. move_offline_edge turns the drag into a signed change, positive when the dragged
 * slot grows, then tries the nearest Offline slot on each side in turn. Each try clips the change,
 * builds a fresh copy of the row and has clear_covered_time push work out of newly covered time.
 * The first try that is neither skipped nor blocked is scheduled and checked against the planning
 * edge.
 */
#include "timeline/math/offline/offline_edges.hh"

#include <algorithm>
#include <optional>
#include <string>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {

namespace {

enum class Position { Morning, Middle, Evening };

// Morning wins when a slot fills the whole window, so the order of these tests matters.
Position position_of(const Slot& s, const DayWindow& window) {
  const Span span = slot_span(s);
  if (span.start == window.start) return Position::Morning;
  if (span.end == window.next_start) return Position::Evening;
  return Position::Middle;
}

struct Neighbour {
  std::size_t index;
  bool adjacent;
};

// Adding half a step before the floor rounds to the nearest step, halves up: on a 15-minute grid
// 10:07 gives 10:00 and 10:08 gives 10:15.
ZonedMs snap_to_quarter(ZonedMs t) {
  return ZonedMs(floor_div(saturating_add(t, kOneQuantum / 2).ms(), kQuantumMs) * kQuantumMs);
}

enum class Clearing { Done, Blocked };

// Pushes the working slots in the newly covered time [s, e) later, one after
// another from e; fixed work in the way blocks the move, except done work of
// an earlier day, which stays where it is.
Clearing clear_covered_time(std::vector<Slot>& list, Span covered, ZonedMs today_midnight) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_offline() && list[i].start_at >= covered.start) positions.push_back(i);
  }
  sort_slot_indices_by_start_then_order(positions, list);
  ZonedMs cursor = covered.end;
  for (const std::size_t i : positions) {
    Slot& s = list[i];
    const ZonedMs start = s.start_at;
    // The positions are sorted by start, so nothing further can overlap. With 12:00 to 13:00
    // covered, a 30-minute slot at 12:15 moves to 13:00 and the cursor to 13:30; a slot at 13:15
    // then moves to 13:30.
    if (start >= cursor) break;
    const bool movable = is_movable(s);
    const bool done_today = s.status == SlotStatus::Done && start >= today_midnight;
    if (movable || done_today) {
      const Duration length = slot_length(s);
      s = place_slot(s, cursor, length);
      cursor += length;
    } else if (s.status != SlotStatus::Done) {
      return Clearing::Blocked;
    }
  }
  return Clearing::Done;
}

}  // namespace

Result<std::vector<Slot>> move_offline_edge(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots, std::string_view slot_id,
                                            OfflineEdge edge, ZonedMs edge_ms, ZonedMs now_ms,
                                            PlanningEdge applies, std::int64_t edge_minutes) {
  const auto found = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.id == slot_id; });
  if (found == slots.end()) return make_error("Slot not found");
  if (!found->is_offline()) return make_error("Not an Offline slot");
  const std::size_t dragged_at = static_cast<std::size_t>(found - slots.begin());
  const Slot dragged = *found;
  const bool right = edge == OfflineEdge::Right;
  const ZonedMs start = dragged.start_at;
  const Duration length = slot_length(dragged);
  const ZonedMs end = start + length;
  const DayWindow window = day_window_ms(cal, dragged.assignee_id, start);
  const ZonedMs day_start = window.start;
  const ZonedMs day_end = window.next_start;
  const Position dragged_position = position_of(dragged, window);
  if (dragged_position == Position::Morning && !right) {
    return make_error("A morning Offline starts at the day start: its left edge can't move");
  }
  if (dragged_position == Position::Evening && right) {
    return make_error("An evening Offline ends at the next day start: its right edge can't move");
  }

  const ZonedMs snapped = snap_to_quarter(edge_ms);
  Duration change = right ? snapped - end : start - snapped;
  const Duration min_length = dragged_position == Position::Middle ? Duration(0) : kOneQuantum;
  // Keeps the dragged slot's minimum length: a 45-minute morning asked to lose 60 minutes loses
  // 30, leaving 15.
  change = std::max(change, min_length - length);
  if (change == Duration(0)) return slots;

  // Offline slots that may give or take the time: today's or later ones, and,
  // unless the dragged slot shrinks, only those that are not over yet.
  const ZonedMs today_midnight = day_start_of(now_ms);
  std::optional<std::size_t> next;
  std::optional<std::size_t> previous;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (!s.is_offline() || i == dragged_at || s.id == dragged.id) continue;
    const ZonedMs s_start = s.start_at;
    const bool holds_now = s_start <= now_ms && now_ms < saturating_add(s_start, s.duration_ms);
    if (!(s_start >= today_midnight || holds_now)) continue;
    const Span span = slot_span(s);
    if (change > Duration(0) && span.end <= now_ms) continue;
    if (span.start >= end && span.start < end + kOneDay && (!next || span.start < slots[*next].start_at)) {
      next = i;
    }
    if (span.end <= start && span.end > start - kOneDay &&
        (!previous || span.end >= slot_span(slots[*previous]).end)) {
      previous = i;
    }
  }
  std::vector<Neighbour> attempts;
  const std::optional<std::size_t> adjacent = right ? next : previous;
  const std::optional<std::size_t> other = right ? previous : next;
  if (adjacent) attempts.push_back(Neighbour{*adjacent, true});
  if (other) attempts.push_back(Neighbour{*other, false});

  bool blocked = false;
  for (const Neighbour& attempt : attempts) {
    const Slot& n = slots[attempt.index];
    // The neighbour on the dragged edge's side is the next slot for a right edge and the previous
    // one for a left edge; for the other attempt it is the reverse.
    const bool n_is_previous = right != attempt.adjacent;
    const Span n_span = slot_span(n);
    const DayWindow n_window = day_window_ms(cal, n.assignee_id, n_span.start);
    const Position n_position = position_of(n, n_window);
    // The neighbour's edge facing the dragged slot is the one that moves. A morning's start and an
    // evening's end are tied to the day window, so such a neighbour can't take part.
    if (n_position == Position::Morning && !n_is_previous) continue;
    if (n_position == Position::Evening && n_is_previous) continue;
    if (n_window.start != day_start) continue;

    const Duration zero(0);
    Duration moved;
    if (change < zero) {
      // Growth stops one quantum short of the window's edge, since position_of would otherwise
      // read a middle part as a morning or an evening. A morning may reach the day end, as its
      // start still marks it.
      Duration room = n_is_previous
                          ? (day_end - n_span.end) - (n_position == Position::Morning ? zero : kOneQuantum)
                          : (n_span.start - day_start) - kOneQuantum;
      room = std::max(room, zero);
      moved = std::max(change, -room);
      // The adjacent neighbour follows the retreating edge, but the other one grows towards the
      // dragged slot's unmoved edge and must stop there: with a 2 h gap, -3 h becomes -2 h.
      if (!attempt.adjacent) {
        const Duration gap = std::max(right ? start - n_span.end : n_span.start - end, zero);
        moved = std::max(moved, -gap);
      }
    } else {
      const Duration n_length = n_span.length();
      moved = std::min(change, n_position == Position::Middle ? n_length : n_length - kOneQuantum);
      if (right) {
        moved = std::min(moved, (day_end - end) - (dragged_position == Position::Morning ? zero : kOneQuantum));
      } else {
        moved = std::min(moved, (start - day_start) - kOneQuantum);
      }
    }
    // The clips above can flip the sign: a 10-minute evening asked to give time yields 10 - 15 =
    // -5 minutes.
    if (moved == zero || (moved > zero) != (change > zero)) continue;

    // The neighbour loses exactly what the dragged slot gains: for +30 min on the right edge,
    // 12:00-13:00 becomes 12:00-13:30 and a next slot 19:00-24:00 becomes 19:30-24:00.
    const Span dragged_new = right ? Span{start, end + moved} : Span{start - moved, end};
    const Span n_new = n_is_previous ? Span{n_span.start, n_span.end - moved} : Span{n_span.start + moved, n_span.end};
    std::vector<Slot> list;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (i != dragged_at && i != attempt.index) list.push_back(slots[i]);
    }
    if (!dragged_new.empty()) {
      list.push_back(place_slot(dragged, dragged_new.start, dragged_new.length()));
    }
    if (!n_new.empty()) list.push_back(place_slot(n, n_new.start, n_new.length()));

    std::vector<Span> covered;
    // Only an end that moves later counts as covering time here, and at most one does: the first
    // test needs a positive `moved`, the second a negative one.
    if (dragged_new.end > end) covered.push_back(Span{end, dragged_new.end});
    if (n_new.end > n_span.end) covered.push_back(Span{n_span.end, n_new.end});
    sort_spans(covered);
    bool this_blocked = false;
    for (const Span& c : covered) {
      if (clear_covered_time(list, c, today_midnight) == Clearing::Blocked) {
        this_blocked = true;
        break;
      }
    }
    if (this_blocked) {
      blocked = true;
      continue;
    }
    sort_slots_by_start_then_order(list);
    std::vector<Slot> laid = set_offline_kinds(cal, schedule_rows(cal, holes, std::move(list), {}));
    // A planning-edge refusal ends the call; the other neighbour is not tried.
    TRY(check_planning_edge(cal, slots, laid, now_ms, applies, edge_minutes));
    return laid;
  }
  if (blocked) return make_error("A locked or off-duty slot is in the way");
  return make_error("An Offline edge moves together with another Offline slot within 24 hours");
}

}  // namespace tidemarrow
