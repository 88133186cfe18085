/*
 * Re-cuts a row's Offline slots in stages: slots reaching past the given instant are cut at day
 * starts, pieces on days off are dropped, and the rest are sorted, then joined and completed from
 * a template if asked. The stages share one set of used ids, filled from the whole row before the
 * first cut, so that new pieces can avoid the ids already there. Sorting has to come before
 * joining and completing, because both look only at neighbours in the list. The row is rebuilt
 * only if the outcome differs from what came in.
 */
#include "timeline/math/offline/offline_recut.hh"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/offline/offline_spans.hh"
#include "timeline/math/orderings/orderings_calendar.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/orderings/orderings_spans.hh"

namespace tidemarrow {

namespace {

// A long slot must not make the cut loop run for ever on a broken calendar.
constexpr int kCutWindowLimit = 1'000;

// `kept` is Offline time that ends by the re-cut instant and skips the later stages; `pieces` is
// what joining and completing may still change.
struct Recut {
  std::vector<Slot> kept;
  std::vector<Slot> pieces;
};

// Cuts one slot at every day start after `from` inside it.
void cut_at_day_starts(const TeamCalendar& cal, const Slot& slot, const std::string& person, ZonedMs from,
                       IdSet& used, Recut& out) {
  const Span span = slot_span(slot);
  std::vector<ZonedMs> cuts{span.start};
  ZonedMs b = day_window_ms(cal, person, span.start).next_start;
  for (int looked = 0; b < span.end && looked < kCutWindowLimit; ++looked) {
    // Day starts before `from` are walked past but not cut at, so earlier time stays in one piece.
    // With days starting at midnight and `from` at Wednesday 00:00, a slot from Monday 20:00 to
    // Wednesday 10:00 gives two pieces: the part up to Wednesday 00:00 goes to `kept`, the last 10
    // hours to `pieces`.
    if (b >= from) cuts.push_back(b);
    const ZonedMs next = day_window_ms(cal, person, b).next_start;
    if (next <= b) break;
    b = next;
  }
  cuts.push_back(span.end);
  bool first = true;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const ZonedMs p = cuts[i];
    const ZonedMs q = cuts[i + 1];
    // A zero-length slot has two equal cuts and so leaves no piece.
    if (q <= p) continue;
    Slot piece = place_slot(slot, p, q - p);
    // The first piece keeps the slot's id, so a slot that needed no cut still compares as
    // unchanged at the end.
    if (!first) piece.id = unique_offline_piece_id(slot.row_id, p, used);
    used.insert(piece.id);
    first = false;
    (q > from ? out.pieces : out.kept).push_back(std::move(piece));
  }
}

// Joins pieces that only a midnight (of the app zone or of the person's own
// clock) separates within one working day.
std::vector<Slot> join_midnight_pieces(const TeamCalendar& cal, std::vector<Slot> pieces, const std::string& person) {
  // Expects pieces sorted by start, as each one is compared only with the last one joined. With a
  // day start at 06:00, 22:00-24:00 and 00:00-06:00 become one 8-hour piece under the first one's
  // id, while pieces that meet at 06:00 stay apart because their day windows differ.
  std::vector<Slot> joined;
  for (Slot& p : pieces) {
    if (!joined.empty()) {
      Slot& last = joined.back();
      const ZonedMs p_start = p.start_at;
      const bool at_midnight = floor_mod(p_start.ms(), kOneDay.ms()) == 0 ||
                               floor_mod(app_ms_to_person_ms(cal, person, p_start).ms(), kOneDay.ms()) == 0;
      if (slot_span(last).end == p_start &&
          day_window_ms(cal, person, last.start_at).start == day_window_ms(cal, person, p_start).start &&
          at_midnight) {
        const ZonedMs last_start = last.start_at;
        last = place_slot(last, last_start, slot_span(p).end - last_start);
        continue;
      }
    }
    joined.push_back(std::move(p));
  }
  return joined;
}

// Stretches or adds the first and last Offline piece of each working day so
// that the day starts and ends as the template says, never over other work.
void complete_from_template(const TeamCalendar& cal, std::vector<Slot>& pieces, const OfflineTemplate& windows,
                            const std::vector<Span>& busy, const std::string& person, ZonedMs from,
                            IdSet& used) {
  if (pieces.empty()) return;
  // A copy, because the loop may replace the first piece; it lends its fields and row id to the
  // pieces added.
  const Slot template_slot = pieces.front();
  std::vector<Slot> added;
  std::size_t group_begin = 0;
  while (group_begin < pieces.size()) {
    const DayWindow window = day_window_ms(cal, person, pieces[group_begin].start_at);
    std::size_t group_end = group_begin + 1;
    // Sorted input puts the pieces of one day window next to each other, so a group is a plain
    // index range.
    while (group_end < pieces.size() &&
           day_window_ms(cal, person, pieces[group_end].start_at).start == window.start) {
      ++group_end;
    }
    const std::size_t first = group_begin;
    const std::size_t last = group_end - 1;
    group_begin = group_end;
    if (window.start < from || is_day_off(cal, person, window.day)) continue;
    const ZonedMs ws = window.start;
    const ZonedMs we = window.next_start;
    const std::vector<Span> expanded = expand_daily_windows(windows, ws, we);

    // Evening: up to the next day start.
    const auto evening = std::find_if(expanded.begin(), expanded.end(), [&](const Span& s) { return s.end == we; });
    if (evening != expanded.end()) {
      const ZonedMs le = slot_span(pieces[last]).end;
      if (le < we) {
        ZonedMs c = le;
        bool any = false;
        // Finds the latest end of the work lying between the last piece and the day's end. Say the
        // last piece ends at 18:00, the day at 24:00 and the template evening starts at 20:00:
        // with no work there a new piece covers 20:00-24:00, with work until 21:00 it covers
        // 21:00-24:00, and with work up to 24:00 nothing is added.
        for (const Span& b : busy) {
          if (b.start < we && b.end > le) {
            c = any ? std::max(c, b.end) : b.end;
            any = true;
          }
        }
        const ZonedMs ev = std::max(c, evening->start);
        if (ev < we) {
          // Nothing lies between the last piece and the evening, so the piece is stretched instead
          // of getting a touching neighbour.
          if (ev == le) {
            const ZonedMs ls = pieces[last].start_at;
            pieces[last] = place_slot(pieces[last], ls, we - ls);
          } else {
            Slot piece = place_slot(template_slot, ev, we - ev);
            piece.id = std::string(kOfflineIdPrefix) + template_slot.row_id + "-" + std::to_string(ev.ms());
            added.push_back(std::move(piece));
          }
        }
      }
    }
    // Morning: from the day start.
    const auto morning = std::find_if(expanded.begin(), expanded.end(), [&](const Span& s) { return s.start == ws; });
    if (morning != expanded.end()) {
      const ZonedMs fs = pieces[first].start_at;
      if (fs > ws) {
        ZonedMs c = fs;
        bool any = false;
        // The mirror image: the earliest start of work before the first piece limits the morning.
        // With a day start at 00:00, a template morning until 08:00 and a first piece at 10:00, a
        // free morning gets a new piece 00:00-08:00, and work starting at 05:00 shortens it to
        // 00:00-05:00.
        for (const Span& b : busy) {
          if (b.end > ws && b.start < fs) {
            c = any ? std::min(c, b.start) : b.start;
            any = true;
          }
        }
        const ZonedMs m = std::min(c, morning->end);
        if (m > ws) {
          if (m == fs) {
            // The end is read afresh, since on a day with a single piece the evening step may just
            // have stretched it.
            pieces[first] = place_slot(pieces[first], ws, slot_span(pieces[first]).end - ws);
          } else {
            Slot piece = place_slot(template_slot, ws, m - ws);
            piece.id = std::string(kOfflineIdPrefix) + template_slot.row_id + "-" + std::to_string(ws.ms());
            added.push_back(std::move(piece));
          }
        }
      }
    }
  }
  // Appended after the loop, so that the group indexes never run into unsorted additions; the
  // rebuilt row is sorted at the end.
  for (Slot& piece : added) {
    piece.id = make_id_unique(std::move(piece.id), used);
    pieces.push_back(std::move(piece));
  }
}

// Sorting makes two lists with the same summaries compare equal whatever order their slots stood
// in.
std::vector<OfflineSummary> signatures(const std::vector<Slot>& slots) {
  std::vector<OfflineSummary> out;
  for (const Slot& s : slots) {
    if (s.is_offline()) out.push_back(offline_summary_of(s));
  }
  sort_text_number_items(out);
  return out;
}

std::vector<OfflineSummary> signatures(const std::vector<const Slot*>& slots) {
  std::vector<OfflineSummary> out;
  for (const Slot* s : slots) {
    if (s->is_offline()) out.push_back(offline_summary_of(*s));
  }
  sort_text_number_items(out);
  return out;
}

}  // namespace

std::vector<Slot> build_offline_deltas(const TeamCalendar& cal, std::vector<Slot> slots, ZonedMs from_ms,
                                       bool join_midnight_cuts, const std::optional<OfflineTemplate>& delta_template) {
  const std::string person = slots.empty() ? std::string() : slots.front().assignee_id;
  // The slots are only looked at until the Offline parts are found to
  // change: most re-lays leave them, and the row is then handed back as it
  // came, with no copy of it made.
  std::vector<const Slot*> offline;
  std::vector<Span> busy;
  IdSet used;
  for (const Slot& s : slots) {
    used.insert(s.id);
    if (s.is_offline()) {
      offline.push_back(&s);
    } else {
      busy.push_back(slot_span(s));
    }
  }

  Recut recut;
  for (const Slot* s : offline) {
    if (slot_span(*s).end <= from_ms) recut.kept.push_back(*s);
  }
  for (const Slot* s : offline) {
    if (slot_span(*s).end > from_ms) cut_at_day_starts(cal, *s, person, from_ms, used, recut);
  }
  std::erase_if(recut.pieces, [&](const Slot& p) {
    return is_day_off(cal, person, day_window_ms(cal, person, p.start_at).day);
  });
  sort_slots_by_start(recut.pieces);
  if (join_midnight_cuts) recut.pieces = join_midnight_pieces(cal, std::move(recut.pieces), person);
  if (delta_template) complete_from_template(cal, recut.pieces, *delta_template, busy, person, from_ms, used);

  std::vector<Slot> result_offline = std::move(recut.kept);
  result_offline.insert(result_offline.end(), std::make_move_iterator(recut.pieces.begin()),
                        std::make_move_iterator(recut.pieces.end()));
  // `offline` points into `slots`, so the comparison has to come before anything is moved out of
  // the row.
  if (signatures(offline) == signatures(result_offline)) return set_offline_kinds(cal, std::move(slots));

  std::vector<Slot> result;
  result.reserve(slots.size() - offline.size() + result_offline.size());
  for (Slot& s : slots) {
    if (!s.is_offline()) result.push_back(std::move(s));
  }
  result.insert(result.end(), std::make_move_iterator(result_offline.begin()),
                std::make_move_iterator(result_offline.end()));
  sort_slots_by_start_then_order(result);
  return set_offline_kinds(cal, std::move(result));
}

}  // namespace tidemarrow
