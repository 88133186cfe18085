#pragma once
// Fitting work into a person's working time: where a length of work lands
// once nights, days off and obstacles are taken into account, where a new
// slot can start, and how a further piece of a task is named.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// Every search here is bounded, so a calendar in which every day is off (or
// a row full of obstacles) ends the search instead of hanging the engine.
inline constexpr int kFitStepLimit = 100'000;
inline constexpr int kDayScanLimit = 10'000;
inline constexpr int kFreeStartLimit = 100'000;

// Whether a search honours the person's days off. Ignoring them serves work
// that the user deliberately put on a weekend or holiday.
enum class DaysOff { Respect, Ignore };

// Whether observed US federal holidays count as days off for
// first_free_start (it takes this from its caller, not from the setting).
enum class UsHolidays { Work, Skip };

// Spans sorted by start, with the latest end so far, so that fitting asks
// its questions of a row's obstacles without walking all of them on every
// step. Empty spans never answer.
class SpanIndex {
 public:
  SpanIndex() = default;
  explicit SpanIndex(std::vector<Span> spans);

  // The latest end among the spans holding t (start <= t < end).
  std::optional<ZonedMs> covering_end(ZonedMs t) const;
  // The earliest start strictly between a and h.
  std::optional<ZonedMs> first_start_between(ZonedMs a, ZonedMs h) const;
  // The latest end among the spans overlapping [a, h).
  std::optional<ZonedMs> latest_end_overlapping(ZonedMs a, ZonedMs h) const;

 private:
  std::vector<Span> spans_;
  std::vector<ZonedMs> reach_;  // reach_[i]: the latest end of spans_[0..i]
};

// Lays `length` of work (never less than one quantum) into the person's
// working time from `start` on and returns the pieces it occupies, in time
// order. Work that reaches a cutting span stops at its start and goes on
// after its end; a candidate piece that overlaps a skipped span is dropped and
// the search goes on after the latest end among the spans it overlaps.
// Crossing from one working day into the next does not cut a piece; a day
// off does. No piece, and no rest of the work, is left shorter than one
// quantum: a gap too small for that is passed. When the step limit ends the
// search first, the pieces found so far are returned and the rest of the
// length is left out.
std::vector<Span> fit_in_working_time(const TeamCalendar& cal, std::string_view person_id, ZonedMs start,
                                      Duration length, const std::vector<Span>& cutting,
                                      const std::vector<Span>& skipped, DaysOff days_off);
// The same over obstacles indexed once, for callers that fit many slots
// against the same obstacles.
std::vector<Span> fit_in_indexed_working_time(const TeamCalendar& cal, std::string_view person_id, ZonedMs start,
                                              Duration length, const SpanIndex& cutting,
                                              const SpanIndex& skipped, DaysOff days_off);

// The first start at or after `start` (rounded up to the quantum) where a
// slot of `length` touches no day off and overlaps no occupied span. A day
// off here is a weekend (unless weekends are worked), a team holiday of the
// person, and an observed US holiday only when `us_holidays` says Skip.
ZonedMs first_free_start(const TeamCalendar& cal, std::string_view person_id, const std::vector<Span>& occupied,
                         ZonedMs start, Duration length, UsHolidays us_holidays);

// The id of a later piece of the slot's task starting at `piece_start`:
// "<task id>~<start>", with "-1", "-2", ... appended while the text is in
// `used`. The id is added to `used`.
std::string unique_piece_id(const Slot& slot, ZonedMs piece_start, IdSet& used);

}  // namespace tidemarrow
