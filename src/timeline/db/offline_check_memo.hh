#pragma once
// What the start-up's Offline re-lay remembers of the rows it found in
// order. The re-lay of a row is a function of the row's stored slots (in
// their stored order), the day it re-lays from, the row's template and the
// calendar of the row's person; the fingerprint covers exactly these (and
// the zone rules' version). A row whose fingerprint is the one stored when a
// start left it as it was is known to come out the same again, so a later
// start on the same day with nothing changed does not rebuild it. Any write
// to the row, a new day, a template or calendar change gives another
// fingerprint and the row is rebuilt as before.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

// SHA-256 (hex) of the re-lay's inputs for one row.
std::string offline_relay_fingerprint(const TeamCalendar& cal, const std::vector<Slot>& stored, std::int64_t from_ms,
                                      const OfflineTemplate& windows);

// The `meta` key that holds the row's last fingerprint found in order.
std::string offline_checked_key(std::string_view row_id);

}  // namespace tidemarrow::db
