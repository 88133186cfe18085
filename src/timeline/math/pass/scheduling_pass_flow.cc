#include "timeline/math/pass/scheduling_pass_flow.hh"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/fitting.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/orderings/orderings_spans.hh"

namespace tidemarrow {
namespace {

bool is_started_or_done(const Slot& s) {
  return s.status == SlotStatus::Started || s.status == SlotStatus::Done;
}

// The person's Offline time may cover a record of work; such an overlap is
// not a collision.
bool overlap_exempt(const Slot& a, const Slot& b) {
  if (a.is_offline() == b.is_offline()) return false;
  return is_started_or_done(a.is_offline() ? b : a);
}

struct PlacedSpan {
  Span span;
  const Slot* slot;
};

// The fixed slots placed so far, by start. Knowing the longest of them
// bounds how far back an overlapping one can start.
class PlacedSpans {
 public:
  void add(Span span, const Slot* slot) {
    const auto at = std::upper_bound(spans_.begin(), spans_.end(), span.start,
                                     [](ZonedMs v, const PlacedSpan& p) { return v < p.span.start; });
    spans_.insert(at, PlacedSpan{span, slot});
    longest_ = std::max(longest_, span.length());
  }

  // The latest end among the placed spans that collide with `slot` laid at
  // [o, end): overlapping and not exempt.
  std::optional<ZonedMs> latest_collision_end(const Slot& slot, ZonedMs o, ZonedMs end) const {
    const ZonedMs earliest_start = saturating_add(o, -longest_);
    auto it = std::upper_bound(spans_.begin(), spans_.end(), earliest_start,
                               [](ZonedMs v, const PlacedSpan& p) { return v < p.span.start; });
    std::optional<ZonedMs> past;
    for (; it != spans_.end() && it->span.start < end; ++it) {
      if (it->span.end > o && !overlap_exempt(slot, *it->slot))
        past = std::max(past.value_or(it->span.end), it->span.end);
    }
    return past;
  }

 private:
  std::vector<PlacedSpan> spans_;
  Duration longest_;
};

// The offset at which a fixed slot of length `d` wanting to start at `s`
// collides with nothing placed before it: repeatedly jump to the latest end
// among the spans it collides with.
ZonedMs collision_free_offset(const Slot& slot, ZonedMs s, Duration d,
                                   const PlacedSpans& placed) {
  ZonedMs o = s;
  // Every jump lands on a placed end beyond o, so this ends.
  while (const auto past = placed.latest_collision_end(slot, o, saturating_add(o, d))) {
    if (*past <= o) break;
    o = *past;
  }
  return o;
}

}  // namespace

FixedPlacement place_fixed_slots(const std::vector<Slot>& row, const std::vector<std::string>& pinned_ids,
                                 const IdSet& started_inside_offline) {
  FixedPlacement out;

  SlotRefs order;
  for (const Slot& s : row) {
    if (s.is_fixed()) order.push_back(&s);
  }
  sort_slot_refs_listed_last(order, pinned_ids);

  PlacedSpans placed;
  for (const Slot* f : order) {
    const std::size_t position = static_cast<std::size_t>(f - row.data());
    const ZonedMs s = f->start_at;
    const Duration d = slot_length(*f);
    const ZonedMs o = collision_free_offset(*f, s, d, placed);
    if (o != s) out.moved.emplace(position, place_slot(*f, o, d));
    const Span span{o, saturating_add(o, d)};
    placed.add(span, f);

    if (blocks_placement(*f)) {
      out.cutting.push_back(span);
    } else if (f->status == SlotStatus::Done || f->status == SlotStatus::Missed) {
      out.skipped.push_back(span);
    }
  }

  for (const Slot& s : row) {
    if (started_inside_offline.contains(s.id)) out.skipped.push_back(slot_span(s));
  }
  return out;
}

std::vector<Slot> flow_movable_slots(const TeamCalendar& cal, std::vector<Slot> row, FixedPlacement fixed,
                                     const IdSet& started_inside_offline) {
  const std::string person = row.empty() ? std::string() : row.front().assignee_id;
  // The ids a new piece must not take: the row's own (which the pass does
  // not change) and those of the pieces named so far. Most rows are cut
  // nowhere, so the set is made at the first cut.
  std::optional<IdSet> used;

  const SpanIndex cutting(std::move(fixed.cutting));
  const SpanIndex skipped(std::move(fixed.skipped));

  // Each slot is laid where it lies in `row`; the later pieces of a slot
  // that is cut go in after it once the pass is done, so that a row that
  // nothing cuts is never moved into another list.
  std::vector<std::pair<std::size_t, std::vector<Slot>>> later_pieces;
  std::optional<ZonedMs> cursor;

  for (std::size_t i = 0; i < row.size(); ++i) {
    Slot& x = row[i];
    if (x.is_fixed()) {
      const auto moved = fixed.moved.find(i);
      if (moved != fixed.moved.end()) x = std::move(moved->second);
      continue;
    }
    if (started_inside_offline.contains(x.id)) {
      cursor = std::max(cursor.value_or(ZonedMs::min()), slot_span(x).end);
      continue;
    }

    const ZonedMs s = x.start_at;
    ZonedMs from = s;
    DaysOff days_off = DaysOff::Respect;
    if (cursor && *cursor > s) {
      from = *cursor;
    } else if (is_day_off(cal, person, day_window_ms(cal, person, s).day)) {
      // Work the user put on a day off stays there and runs on through it.
      days_off = DaysOff::Ignore;
    }

    const Duration length = slot_length(x);
    std::vector<Span> pieces = fit_in_indexed_working_time(cal, person, from, length, cutting, skipped, days_off);
    if (pieces.empty() && days_off == DaysOff::Respect) {
      // No working day within the search limit (holidays all year round):
      // lay the work in order anyway, over the days off, rather than drop it
      // or leave it on top of the work before it.
      pieces = fit_in_indexed_working_time(cal, person, from, length, cutting, skipped, DaysOff::Ignore);
    }
    if (pieces.empty()) continue;
    // The same when the limit ended the search part way: the rest of the
    // work stays with the last piece instead of vanishing.
    Duration laid;
    for (const Span& p : pieces) laid += p.length();
    if (laid < length) pieces.back().end = saturating_add(pieces.back().end, length - laid);

    cursor = pieces.back().end;
    // Later pieces are copies of the slot; the first piece is the slot
    // itself, keeping its id and partOf.
    std::vector<Slot> later;
    if (pieces.size() > 1 && !used) {
      used.emplace();
      for (const Slot& s : row) used->insert(s.id);
    }
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      Slot piece = place_slot(x, pieces[k].start, pieces[k].length());
      piece.id = unique_piece_id(x, pieces[k].start, *used);
      piece.part_of = x.task_id();
      later.push_back(std::move(piece));
    }
    x.start_at = pieces.front().start;
    x.end_at = pieces.front().end;
    x.duration_ms = pieces.front().length();
    if (!later.empty()) later_pieces.emplace_back(i, std::move(later));
  }
  if (later_pieces.empty()) return row;
  std::size_t count = row.size();
  for (const auto& [at, pieces] : later_pieces) count += pieces.size();
  std::vector<Slot> out;
  out.reserve(count);
  auto next = later_pieces.begin();
  for (std::size_t i = 0; i < row.size(); ++i) {
    out.push_back(std::move(row[i]));
    if (next != later_pieces.end() && next->first == i) {
      for (Slot& piece : next->second) out.push_back(std::move(piece));
      ++next;
    }
  }
  return out;
}

}  // namespace tidemarrow
