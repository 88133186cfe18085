/*
 * Gathers the pieces of one task into a bundle, finds working time for a length, and writes the
 * resulting spans back as slots. The spans from fit_whole_length are in the form
 * append_laid_pieces takes, which matches them by position with the bundle's existing ids.
 */
#include "timeline/math/deadlines/bundle_laying.hh"

#include <utility>

#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

ZonedMs deadline_ms_of(const Slot& slot) { return slot.deadline_at.when().value_or(kNoDeadline); }

ZonedMs ceil_to_quantum(ZonedMs t) {
  // floor_mod keeps the rest non-negative before 1970 too: -1 ms has a rest of 899,999 and rounds
  // up to 0.
  const std::int64_t rest = floor_mod(t.ms(), kQuantumMs);
  return rest == 0 ? t : saturating_add(t, Duration(kQuantumMs - rest));
}

// Needs at least one piece. Sorting comes first because the start and the deadline are both read
// from the front piece.
TaskBundle make_task_bundle(std::string task_id, std::vector<Slot> pieces) {
  sort_slots_by_start(pieces);
  TaskBundle bundle;
  bundle.task_id = std::move(task_id);
  bundle.start_ms = pieces.front().start_at;
  bundle.deadline_ms = deadline_ms_of(pieces.front());
  for (const Slot& p : pieces) bundle.length_ms = saturating_add(bundle.length_ms, slot_length(p));
  bundle.pieces = std::move(pieces);
  return bundle;
}

std::vector<Span> current_piece_spans(const TaskBundle& bundle) {
  std::vector<Span> spans;
  spans.reserve(bundle.pieces.size());
  for (const Slot& p : bundle.pieces) spans.push_back(slot_span(p));
  return spans;
}

std::vector<Span> fit_whole_length(const TeamCalendar& cal, std::string_view person_id, ZonedMs start,
                                   Duration length, const std::vector<Span>& cutting,
                                   const std::vector<Span>& skipped, DaysOff days_off) {
  std::vector<Span> pieces = fit_in_working_time(cal, person_id, start, length, cutting, skipped, days_off);
  if (pieces.empty() && days_off == DaysOff::Respect) {
    // Holidays all year round: late work in order beats work that vanishes
    // from the row when it is saved.
    pieces = fit_in_working_time(cal, person_id, start, length, cutting, skipped, DaysOff::Ignore);
  }
  if (pieces.empty()) return pieces;
  const Duration wanted = std::max(length, kOneQuantum);
  Duration laid;
  for (const Span& p : pieces) laid = saturating_add(laid, p.length());
  // The search can stop at its step limit with work left over. The last piece then takes the rest
  // without another search: with 60 minutes wanted and 45 laid, its end moves 15 minutes later.
  if (laid < wanted) pieces.back().end = saturating_add(pieces.back().end, wanted - laid);
  return pieces;
}

void append_laid_pieces(const TaskBundle& bundle, const std::vector<Span>& laid, IdSet& used,
                        MissedCount missed, std::vector<Slot>& out) {
  std::vector<std::string> old_ids;
  old_ids.reserve(bundle.pieces.size());
  const Slot* carrier = nullptr;
  for (const Slot& p : bundle.pieces) {
    old_ids.push_back(p.id);
    if (carrier == nullptr && p.id == bundle.task_id) carrier = &p;
  }
  sort_given_id_first(old_ids, bundle.task_id);
  // The piece whose id is the task id supplies the other fields; without one, the first piece
  // does, so the bundle must not be empty.
  const Slot templ = clone_slot(carrier != nullptr ? *carrier : bundle.pieces.front());

  for (std::size_t k = 0; k < laid.size(); ++k) {
    const Span& span = laid[k];
    // Old ids are reused in order and only extra pieces get new ones: with two old ids and three
    // spans, the third span gets a generated id.
    std::string id = k < old_ids.size() ? old_ids[k] : unique_piece_id(templ, span.start, used);
    Slot piece = place_slot(templ, span.start, span.end - span.start);
    // The piece bearing the task id is not part of another, so its part_of is empty. This must be
    // set before id is moved from.
    piece.part_of = id == bundle.task_id ? std::string() : bundle.task_id;
    piece.id = std::move(id);
    if (missed == MissedCount::Reset) piece.missed = 0;
    out.push_back(std::move(piece));
  }
}

}  // namespace tidemarrow
