#pragma once
// Keeping the stored daily Offline slots in step with the rows' Delta
// templates: re-laying every row that holds Offline slots from the current
// working day on, and laying the coming days of every person's first row.
// Both run on the connection of a held DbState lock.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "ops/offline/start_checks.hh"
#include "store/row_readers.hh"
#include "store/sql/connection.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

// Rebuilds the Offline slots of every row that holds some (only the rows of
// `person_id` when given) from the working day that holds `now_ms` on, and
// stores each row that came out different in a transaction of its own (a
// savepoint of the caller's when one is open). A row whose save is refused
// stays as it was (one line on `err`) and the run goes on. Without a
// person, the first run on a database also joins Offline pieces that only a
// midnight separates and then sets the flag "offline_day_start_rule_1".
Status relay_offline_slots(Connection& conn, std::optional<std::string_view> person_id, ZonedMs now_ms,
                           std::ostream& err);
// The same over every row, for the check at each start: a row whose slots
// have not been written since an earlier start found it in order with the
// same other inputs (the day, its template, the calendar) is passed over
// unread, and each row found in order now is remembered (offline_checks).
// The first run neither passes over nor remembers a row. What the pass
// reads of each row is kept in `start` for the eight-hour check that
// follows (start_rows_seen).
Status relay_offline_slots_at_start(Connection& conn, ZonedMs now_ms, std::ostream& err, StartChecks& start);
// The same, printing to standard error.
Status relay_offline_slots(Connection& conn, std::optional<std::string_view> person_id, ZonedMs now_ms);

// The re-lay of one row as the runs above re-lay each row after the first
// run: `slots` as read (in the row's order), `from_ms` the start of the
// working day it re-lays from and `windows` its template. Nothing when it
// leaves the row as it is.
std::optional<std::vector<Slot>> relaid_row(const TeamCalendar& cal, const std::vector<Slot>& slots, ZonedMs from_ms,
                                            const OfflineTemplate& windows);

// Lays the Offline slots of every person's first row(s) from its template
// (or the default) for each calendar day after the person's working day
// that holds `from_ms`, up to the earlier of eight days after `from_ms`'s
// midnight and `until_ms`. Days off and days already laid (a "flex:" key)
// are passed over; the laid days get their "flex:" key after the row's
// save. Opens no transaction: every write belongs to the caller's.
Status relay_offline_first_rows(Connection& conn, ZonedMs from_ms, ZonedMs until_ms, bool skip_holidays);

// The days relay_offline_first_rows lays on one first row: the new Offline
// slots, the "flex:" keys to set once the row is stored, and what the
// re-lay after them works by. Nothing when no day is to be laid.
struct FirstRowDays {
  std::vector<Slot> fresh;
  std::vector<std::string> laid_keys;
  OfflineTemplate windows;
  ZonedMs from;  // the start of the person's working day that holds `from_ms`
};
Result<std::optional<FirstRowDays>> first_row_days(Connection& conn, const RowOfPerson& row, ZonedMs from_ms,
                                                   ZonedMs until_ms, bool skip_holidays);
// The row's content once `days` are laid on `slots` (the row as read, in
// its order), before its save.
std::vector<Slot> with_first_row_days(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                      FirstRowDays days);

}  // namespace tidemarrow::db
