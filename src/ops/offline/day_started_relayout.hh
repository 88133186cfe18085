#pragma once
// Laying a row's day out again once work on a task has started. The first
// start of a working day re-lays that day's Offline parts so that the
// morning ends when work began, and marks the day as started; every start
// then joins the task's open pieces into one slot from the moment work began
// (or after the day's last finished work) and re-plans the row around it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kRowNotFound = "Row not found";

// `t` rounded down to a whole quarter hour (towards lower values for
// negative numbers too).
ZonedMs quarter_hour_floor(ZonedMs t);

// The key of the day-started flag of the row's working day that holds
// `instant`: "day_started:" + row id + ":" + the start of the person's day
// window. Every writer and reader of the flag goes through it, so that a
// person with a day start of their own finds the flag that was written.
std::string day_started_key(const TeamCalendar& cal, std::string_view row_id, std::string_view person_id,
                            ZonedMs instant_ms);

// The latest of `from_ms` and the end (start + durationMs) of every done
// slot whose day window for `person_id` starts at `day_start_ms`.
ZonedMs latest_done_end_on_day(const TeamCalendar& cal, const std::vector<Slot>& slots, std::string_view person_id,
                                    ZonedMs day_start_ms, ZonedMs from_ms);

// Runs on the connection of a held DbState lock. "Row not found" when the
// row belongs to nobody. The Offline re-layout with its flag and the task's
// re-plan are each stored in one transaction (or in the caller's, when one
// is open), so a refused re-plan leaves the re-laid Offline parts stored.
Status apply_day_started(Connection& conn, std::string_view row_id, std::string_view task_id,
                         ZonedMs started_at_ms, const UtcClock& clock = system_utc_clock());

}  // namespace tidemarrow::db
