#pragma once
// The stored slot times of a file have followed three day models in turn;
// `meta` "day_hours" says which one a file's times follow (absent: the
// oldest, "12", then "24", the current one, in which stored times are the
// app-zone wall clock and Offline slots cover the hours before 09:00 and
// after 21:00). Two one-way migrations bring an older file forward. Each
// re-times its slots and writes its new "day_hours" in one transaction, so
// a file never holds re-timed slots under the old value or the reverse.
//
// All arithmetic is on the stored clock in integer milliseconds; nothing
// here converts between zones.

#include <cstdint>
#include <functional>
#include <ostream>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// Re-lays every stored row and saves what moved.
using RelayoutFn = std::function<Status(Connection&)>;

// The 12-hour model's map: the 24 stored hours of a day stand for 00:00 to
// 16:00 of it, two thirds of each time of day (rounded down).
std::int64_t map_to_12_hour_day(std::int64_t t);
// The 24-hour model's map: half of each time of day, from 09:00.
std::int64_t map_to_24_hour_day(std::int64_t t);

// From the oldest model to "12": re-times every slot whose start and end
// parse, with its done time and deadline. Nothing when "day_hours" is
// already "12" or "24".
Status migrate_to_12_hour_days(Connection& conn);

// From "12" (or older) to "24": re-times the slots (an Offline slot never
// past the midnight after its start), gives each Offline slot its kind, adds the morning and evening Offline slots a row's day lacks,
// commits, and then re-lays every row with `relayout`. A failed re-layout
// is printed to `err` ("layout after the 24-hour change skipped: ") and the
// migration still succeeds. Nothing when "day_hours" is already "24".
Status migrate_to_24_hour_days(Connection& conn, const RelayoutFn& relayout, std::ostream& err);

}  // namespace tidemarrow::db
