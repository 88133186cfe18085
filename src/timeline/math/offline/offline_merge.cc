/*
 * Adds new Offline slots to a row without covering settled time. It collects the settled spans,
 * cuts each new slot around them, then locks settled slots and pieces for a single scheduling pass
 * and unlocks them again. The locks leave only the remaining movable work free to shift.
 */
#include "timeline/math/offline/offline_merge.hh"

#include <algorithm>
#include <string>

#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/math/orderings/orderings_collects.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/orderings/orderings_spans.hh"
#include "timeline/math/pass/scheduling_pass.hh"

namespace tidemarrow {

std::vector<Slot> replan_around_offline(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> row, std::vector<Slot> new_offline) {
  if (new_offline.empty()) return row;
  ZonedMs first_new = new_offline.front().start_at;
  for (const Slot& n : new_offline) first_new = std::min(first_new, n.start_at);

  std::vector<Span> settled;
  IdSet held;
  for (const Slot& s : row) {
    const bool early = s.start_at < first_new;
    if (s.is_fixed() || early) settled.push_back(slot_span(s));
    // Slots locked beforehand are left out of `held`, since the ids listed there are unlocked at
    // the end.
    if (!s.locked && (is_fixed_status(s.status) || early)) held.insert(s.id);
  }

  std::vector<Slot> made;
  for (const Slot& n : new_offline) {
    std::vector<Span> pieces{slot_span(n)};
    for (const Span& cut : settled) {
      std::vector<Span> next;
      for (const Span& p : pieces) {
        for (const Span& part : span_minus_window(p, cut)) {
          if (!part.empty()) next.push_back(part);
        }
      }
      pieces = std::move(next);
    }
    // Short pieces go before the numbering, so the first piece kept has the plain id. A slot from
    // 12:00 to 14:00 cut by 12:10 to 13:00 loses its 10-minute piece and keeps 13:00 to 14:00
    // under its own id.
    std::erase_if(pieces, [](const Span& p) { return p.length() < kOneQuantum; });
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      Slot piece = place_slot(n, pieces[i].start, pieces[i].length());
      if (i > 0) piece.id = n.id + "-" + std::to_string(pieces[i].start.ms());
      held.insert(piece.id);
      made.push_back(std::move(piece));
    }
  }

  std::vector<Slot> combined = std::move(row);
  combined.insert(combined.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
  combined = apply_lock_if_listed(std::move(combined), held);
  sort_slots_by_start_then_order(combined);
  std::vector<Slot> laid = unlock_listed_in_place(schedule_rows(cal, holes, std::move(combined), {}), held);
  return set_offline_kinds(cal, std::move(laid));
}

}  // namespace tidemarrow
