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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/db/connection.hh"
#include "timeline/db/row_mapping.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

// SHA-256 (hex) of the re-lay's inputs for one row.
std::string offline_relay_fingerprint(const TeamCalendar& cal, const std::vector<Slot>& stored, std::int64_t from_ms,
                                      const OfflineTemplate& windows);

// The same fingerprint of the row's stored slots (as slots_of_row reads
// them), made from the stored rows without reading them into records: a
// start that finds the row as it left it stops there. `also_read`, when
// set, is shown every slot as it is digested, so that a later step need not
// read the row again.
Result<std::string> stored_offline_relay_fingerprint(
    Connection& conn, std::string_view row_id, std::int64_t from_ms, const OfflineTemplate& windows,
    const std::function<void(const SlotRowView&)>& also_read = {});

// The `meta` key that holds the row's last fingerprint found in order.
std::string offline_checked_key(std::string_view row_id);

}  // namespace tidemarrow::db
