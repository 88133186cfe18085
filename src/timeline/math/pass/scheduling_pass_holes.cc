/*
 * Closes open holes in a laid row. Once another task's movable work starts between a piece and the
 * next piece of its task, work from that task's last pieces is drawn forward into the free time of
 * the gap, its total length unchanged. The holes are handled one after another on the same row,
 * each seeing what the earlier closings left, with one set of used ids for naming new pieces. The
 * open holes are only read here; the closed ids go back with the row for the caller to remove.
 */
#include "timeline/math/pass/scheduling_pass_holes.hh"

#include <algorithm>
#include <optional>
#include <string>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/fitting.hh"
#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/orderings/orderings_spans.hh"

namespace tidemarrow {
namespace {

// The first movable slot with the hole's id.
std::optional<std::size_t> find_hole_piece(const std::vector<Slot>& row, const std::string& id) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i].id == id && is_movable(row[i])) return i;
  }
  return std::nullopt;
}

// Positions of the task's movable pieces, by start (equal starts in list order).
std::vector<std::size_t> task_pieces(const std::vector<Slot>& row, const std::string& task) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (is_movable(row[i]) && row[i].task_id() == task) positions.push_back(i);
  }
  sort_slot_indices_by_start(positions, row);
  return positions;
}

// Half-open: work starting exactly at `from` counts, at `to` it does not. Fixed slots never count.
bool other_work_starts_in(const std::vector<Slot>& row, const std::string& task, ZonedMs from, ZonedMs to) {
  return std::any_of(row.begin(), row.end(), [&](const Slot& s) {
    if (!is_movable(s) || s.task_id() == task) return false;
    const ZonedMs start = s.start_at;
    return start >= from && start < to;
  });
}

// Closes the hole behind row[k] if another task's work has started in its
// gap; returns whether it did.
bool close_hole(const TeamCalendar& cal, std::vector<Slot>& row, std::size_t k, IdSet& used) {
  const std::string task = row[k].task_id();
  const std::vector<std::size_t> pieces = task_pieces(row, task);
  const auto at = std::find(pieces.begin(), pieces.end(), k);
  // The task's last piece has no gap behind it, so its hole stays open.
  if (at == pieces.end() || at + 1 == pieces.end()) return false;
  const std::vector<std::size_t> later(at + 1, pieces.end());

  const ZonedMs hs = row[k].start_at;
  const ZonedMs he = saturating_add(hs, slot_length(row[k]));
  const ZonedMs ns = row[later.front()].start_at;
  if (!other_work_starts_in(row, task, he, ns)) return false;

  const std::vector<Span> stretches = free_stretches(cal, row[k].assignee_id, he, ns, collect_row_spans(row, task));

  // The later pieces keep at least one quantum between them.
  Duration later_total;
  for (std::size_t i : later) later_total = saturating_add(later_total, slot_length(row[i]));
  // Zero when the later pieces hold no more than one quantum; nothing moves then, but the hole
  // still counts as closed.
  Duration budget = std::max(later_total - kOneQuantum, Duration(0));

  Duration moved;
  std::vector<Slot> new_pieces;
  for (const Span& free : stretches) {
    const Duration m = std::min(free.length(), budget);
    if (m <= Duration(0)) break;
    budget -= m;
    moved += m;
    // Only a stretch that touches the piece can lengthen it, under its own id; the others become
    // pieces of their own. Stretches of 2h and 3h with a budget of 4h take 2h and 2h.
    if (free.start == he && new_pieces.empty()) {
      row[k] = place_slot(row[k], hs, slot_length(row[k]) + m);
    } else {
      Slot piece = place_slot(row[k], free.start, m);
      piece.id = unique_piece_id(row[k], free.start, used);
      piece.part_of = task;
      new_pieces.push_back(std::move(piece));
    }
  }

  std::vector<std::size_t> removed;
  Duration left = moved;
  // Taken from the end backwards: with later pieces of 2h and 3h and 4h moved, the 3h piece goes
  // and the 2h one keeps its start and shrinks to 1h. A piece used up exactly is removed, so none
  // is left with zero length.
  for (auto it = later.rbegin(); it != later.rend() && left > Duration(0); ++it) {
    Slot& piece = row[*it];
    const Duration length = slot_length(piece);
    if (length > left) {
      piece = place_slot(piece, piece.start_at, length - left);
      left = Duration(0);
    } else {
      removed.push_back(*it);
      left -= length;
    }
  }
  // Highest position first, so an erase does not shift those still to go. Afterwards `k` and the
  // other positions are stale.
  sort_positions_descending(removed);
  for (std::size_t i : removed) row.erase(row.begin() + static_cast<std::ptrdiff_t>(i));
  for (Slot& piece : new_pieces) row.push_back(std::move(piece));
  sort_slots_by_start_then_order(row);
  return true;
}

}  // namespace

std::vector<Span> free_stretches(const TeamCalendar& cal, std::string_view person_id, ZonedMs from, ZonedMs to,
                                 const std::vector<Span>& others) {
  std::vector<Span> stretches;
  ZonedMs p = from;
  for (int step = 0; step < kDayScanLimit && p < to; ++step) {
    const DayWindow w = day_window_ms(cal, person_id, p);
    if (is_day_off(cal, person_id, w.day)) {
      p = w.next_start;
      continue;
    }
    // Where spans overlap, the next round finds the one that still covers `p`.
    const auto covering =
        std::find_if(others.begin(), others.end(), [&](const Span& o) { return o.start <= p && p < o.end; });
    if (covering != others.end()) {
      p = covering->end;
      continue;
    }
    ZonedMs end = to;
    for (const Span& o : others) {
      if (o.start > p && o.start < end) end = o.start;
    }
    // A stretch runs on over day boundaries until a day off, another span or `to`: from Thursday,
    // with Saturday off, it ends where Saturday's window begins.
    ZonedMs m = w.next_start;
    for (int day = 0; day < kDayScanLimit && m < end; ++day) {
      const DayWindow wm = day_window_ms(cal, person_id, m);
      if (is_day_off(cal, person_id, wm.day)) {
        end = m;
        break;
      }
      if (wm.next_start <= m) break;
      m = wm.next_start;
    }
    stretches.push_back(Span{p, end});
    p = end;
  }
  return stretches;
}

HoleClosing close_open_holes(const TeamCalendar& cal, std::vector<Slot> row, const OpenHoles& holes) {
  HoleClosing out;
  // With no holes the row goes back in the order it came, unsorted.
  if (holes.empty()) {
    out.row = std::move(row);
    return out;
  }
  sort_slots_by_start_then_order(row);
  IdSet used;
  for (const Slot& s : row) used.insert(s.id);

  for (const std::string& hole : holes.ids()) {
    // Looked up anew for each hole, since a closing erases, adds and re-sorts slots.
    const std::optional<std::size_t> k = find_hole_piece(row, hole);
    if (k && close_hole(cal, row, *k, used)) out.closed.push_back(hole);
  }
  out.row = std::move(row);
  return out;
}

}  // namespace tidemarrow
