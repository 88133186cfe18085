#pragma once
// Holding every working day to eight working hours: the working days from
// the current one on whose Offline slots leave some other amount get their
// morning and evening parts re-laid. Runs on the connection of a held
// DbState lock; each changed row is stored in a transaction of its own.

#include <cstdint>
#include <vector>

#include "base/result.hh"
#include "timeline/db/connection.hh"
#include "timeline/db/start_rows_seen.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

inline constexpr std::int64_t kWorkingDayMs = 28'800'000;

// The Offline time of `slots` inside [day_start, next_start).
std::int64_t offline_total_in(const std::vector<Slot>& slots, std::int64_t day_start_ms, std::int64_t next_start_ms);

// The check over every row that holds Offline slots; a failure ends the run
// with its text and leaves the rows stored before it.
Status check_eight_hour_days(Connection& conn, std::int64_t now_ms);
// The same, taking the rows the start's day-start check has just read from
// `seen` where they still stand for the stored rows.
Status check_eight_hour_days(Connection& conn, std::int64_t now_ms, const StartRowsSeen* seen);

}  // namespace tidemarrow::db
