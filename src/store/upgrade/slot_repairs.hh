#pragma once
// Small repairs that put stored slots of earlier releases into the shape the
// rest of the system works with. The schema step runs them at every open;
// the flagged ones do their work once per database, the others change
// nothing once the data is in shape. None opens a transaction: every
// statement commits by itself, and the first database error ends the repair
// with the database's message.
//
// Times are compared on the stored clock without zone conversion: the time
// of day is a start's distance from the multiple of a day below it.

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// Blocked "Flex-Break" slots become "Break" when they start at exactly
// 10:00, "Delta" otherwise (a start that does not parse included).
Status retitle_flex_breaks(Connection& conn);

// A task whose pieces disagree about being locked is unlocked as a whole.
Status unlock_repair(Connection& conn);

// Once (flag "delta_kinds_1"): blocked "Delta" and "Break" slots without a
// kind, up to 8 hours long, get the kind their place gives them (morning
// from midnight, lunch from 10:00, evening up to the next midnight), the
// title "Delta" and no lock; only the first of a row's day and kind.
Status classify_delta_kinds(Connection& conn);

// Once (flag "repair_1004"): one known task that was left pending is marked
// done, and its piece that still hangs on it is made a task of its own.
Status repair_fixed_slots(Connection& conn);

// Every slot with an Offline kind bears the title "Offline".
Status retitle_delta_slots(Connection& conn);

}  // namespace tidemarrow::db
