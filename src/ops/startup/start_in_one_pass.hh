#pragma once
// The start's Offline steps in one pass over the rows, for a start whose
// checks would read most rows (the first start of a new day, mostly).
//
// One after the other, the coming days of the first rows, the day-start
// re-lay and the eight-hour check each read and stored every row by itself,
// and the first read after the start read every row again to lay it out.
// Each of them works on one row at a time and looks at no other row, so
// here each row is read once, taken through the steps in memory, laid out
// when the timeline is kept, and stored once (team_relay_pass). The marks
// the checks keep for the next start are noted from the rows as stored at
// the end, as each check notes a row it finds in order; and when a re-lay
// of every row would move nothing, the kept timeline takes the rows as
// stored, so that the first read neither lays the team out nor reads it.

#include "base/result.hh"
#include "ops/offline/start_checks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// Whether the day-start check at `now` would read more than half of the
// rows that hold Offline slots: the marks of the others tell it that it
// found them in order before. Writes nothing.
Result<bool> start_reads_most_rows(Connection& conn, ZonedMs now, StartChecks& start);

// When the one pass gives what the steps give one by one (team_relay_pass)
// and the checks would read most rows: stores in one transaction of its
// own what relay_offline_first_rows (from `now` to `first_rows_until`),
// relay_offline_slots_at_start and check_eight_hour_days store in that
// order, then (with a kept timeline) what the first read's lay-out of
// every row would store, and notes each row the checks would find in order
// now. True once stored; false, with nothing stored, when the steps are to
// run one by one. A failure stores nothing: the caller then runs the steps
// one by one, with a `start` of their own, and each reports its failure.
Result<bool> start_in_one_pass(Connection& conn, ZonedMs now, ZonedMs first_rows_until, StartChecks& start);

}  // namespace tidemarrow::db
