#pragma once
// What the team calendar of the working connection is derived from: the
// team's app zone, holidays and work-weekends flag in `meta`, each stored
// person's zone and day-start history, and the connection's own choice of
// skipping US holidays. Skipping holidays starts off at every start of the
// program, whatever `meta` holds, until a command or an import chooses it;
// the choice is kept in a temporary table of the connection, so that it
// goes with a rolled-back transaction as the stored settings do.
//
// An input that cannot be read gives its default: no team holidays,
// weekends off, "Europe/Madrid" (also for a zone name the zone data lacks);
// an unreadable day-start history or an empty or unknown personal zone
// leaves the person without one. A failed read of the people leaves them
// out.

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// Attaches the stored inputs to the connection as its calendar's source
// (see derived_calendar.hh), with the temporary table of the skip-holidays
// choice. The caller checks the inputs once it holds the connection.
Status derive_calendar_from_store(Connection& conn);

// The skip-holidays choice of this connection, put in force (inside the
// caller's open transaction, when there is one). Not stored in the file.
Status choose_skip_holidays(Connection& conn, bool skip);

}  // namespace tidemarrow::db
