#pragma once
// Holding every working day to eight working hours: the working days from
// the current one on whose Offline slots leave some other amount get their
// morning and evening parts re-laid. Runs on the connection of a held
// DbState lock; each changed row is stored in a transaction of its own (a
// savepoint of the caller's when one is open).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "ops/offline/start_checks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

inline constexpr Duration kWorkingDay = 8 * kOneHour;

// The Offline time of `slots` inside [day_start, next_start).
Duration offline_total_in(const std::vector<Slot>& slots, ZonedMs day_start_ms, ZonedMs next_start_ms);

// The check over every row that holds Offline slots; a failure ends the run
// with its text and leaves the rows stored before it. A mended row is laid
// again as the day-start re-lay lays it and mended again, until the re-lay
// leaves it as it is, and then saved once: the next start finds it in order.
Status check_eight_hour_days(Connection& conn, ZonedMs now_ms);
// The same for the check at each start: a row whose slots have not been
// written since an earlier start found it in order with the same other
// inputs (the day, the row's owner, the calendar) is passed over unread, a
// row the day-start check has just read is taken from `start` while it
// still stands for the stored row, and each row found in order now (a
// mended row as it was saved) is remembered (offline_checks). Without
// `start`, as the plain check.
Status check_eight_hour_days(Connection& conn, ZonedMs now_ms, StartChecks* start);

// Whether the check at a start finds `row` in order: every working day
// from `from_ms` on holds the wanted Offline time for `owner`, so the check
// would pass over the row without mending it.
bool eight_hours_hold(const TeamCalendar& cal, const StoredRowOffline& row, const std::optional<std::string>& owner,
                      ZonedMs from_ms);

// The plain check of one row, `slots` as read (in the row's order): the
// row as the check stores it (mended and settled, as a save stores it),
// or nothing when it leaves the row as it is. Stores nothing.
Result<std::optional<std::vector<Slot>>> eight_hour_mended_row(Connection& conn, std::string_view row_id,
                                                               const std::vector<Slot>& slots, ZonedMs now_ms);

}  // namespace tidemarrow::db
