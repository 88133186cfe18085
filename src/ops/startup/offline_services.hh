#pragma once
// The one place that wires the Offline maintenance into the process: the
// start-up cleanups for open_database, the hooks that the team settings and
// the people commands call, and the Offline and start-of-work roads of
// update_slot.

#include "ops/people/people_zones.hh"
#include "ops/startup/open_database.hh"
#include "store/db_clocks.hh"

namespace tidemarrow::db {

// Installs the Offline re-layout hooks and the update_slot roads, and
// returns the open options whose cleanups keep the Offline slots in step at
// start-up, reading `now` (empty: the system's instant in the app zone).
// Call once, before opening the database.
OpenOptions install_offline_services(const ZonedClock& now = {});

// The people commands' re-plan steps, with the person re-lay.
PersonOfflineReplan person_offline_services();

}  // namespace tidemarrow::db
