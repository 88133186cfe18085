#pragma once
// What deadline placement, overdue marking and the re-plan from an instant
// share when they lay a task's work out again: reading a deadline, gathering
// a task's pieces into a bundle, fitting work so that none of it is lost, and
// turning the laid spans back into pieces that keep the task's ids.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/math/calendar/fitting.hh"
#include "timeline/math/orderings/orderings_deadline.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// A row's new content and the tasks that now end after their deadlines.
struct RowWithLateTasks {
  std::vector<Slot> slots;
  std::vector<std::string> late_task_ids;
};

// `deadlineAt`; kNoDeadline when there is none.
ZonedMs deadline_ms_of(const Slot& slot);

// Rounded up to the next multiple of the quantum; a multiple stays.
ZonedMs ceil_to_quantum(ZonedMs t);

// The bundle of one task: the pieces in start order, the earliest piece's
// start and deadline, and the sum of the slot lengths. `pieces` must not be
// empty.
TaskBundle make_task_bundle(std::string task_id, std::vector<Slot> pieces);

// The spans the bundle's pieces occupy now, in start order.
std::vector<Span> current_piece_spans(const TaskBundle& bundle);

// fit_in_working_time, but the whole length always lands: when no working
// day is found within the search limit the work is laid over the days off,
// and when the limit ends the search part way the last piece takes the rest.
// Empty only when even that finds no room (then the caller keeps the work
// where it was).
std::vector<Span> fit_whole_length(const TeamCalendar& cal, std::string_view person_id, ZonedMs start,
                                   Duration length, const std::vector<Span>& cutting,
                                   const std::vector<Span>& skipped, DaysOff days_off);

// Whether the laid pieces keep the template's `missed` count or start
// afresh at 0.
enum class MissedCount { Keep, Reset };

// Appends the bundle's work laid at `laid` (time order) to `out`. The old
// piece ids are reused in start order with the task id first, so the first
// laid piece keeps the task id; further pieces get fresh ids recorded in
// `used`; old ids beyond the number of laid pieces are dropped. Every piece
// copies the piece that carries the task id (else the earliest piece).
void append_laid_pieces(const TaskBundle& bundle, const std::vector<Span>& laid, IdSet& used,
                        MissedCount missed, std::vector<Slot>& out);

}  // namespace tidemarrow
