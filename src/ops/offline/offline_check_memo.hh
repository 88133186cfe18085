#pragma once
// The inputs besides a row's slots with which the checks at every start
// find a row in order, as short digests that a start remembers with the
// row's stamp (offline_checks). The day-start re-lay of a row is a function
// of the row's stored slots (in their stored order), the day it re-lays
// from, the row's template and the calendar; the eight-hour check of the
// slots, the day it checks from, the row's owner and the calendar. Each
// digest covers exactly these (and the zone rules' version), so another
// day, template, owner or calendar gives another digest and the row is
// checked again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "timeline/math/offline/offline_conventions.hh"

namespace tidemarrow::db {

// SHA-256 (hex) of the connection's calendar over the stored people: the
// app zone, the weekend and holiday rules, every person's zone and day-start
// history. Empty when the digest could not be made.
Result<std::string> start_calendar_digest(Connection& conn);

// The inputs of one row's day-start re-lay; empty (never remembered) when
// the calendar's digest is.
std::string day_start_check_inputs(std::string_view calendar, ZonedMs from_ms, const OfflineTemplate& windows);

// The inputs of one row's eight-hour check; empty when the calendar's
// digest is.
std::string eight_hour_check_inputs(std::string_view calendar, ZonedMs from_ms,
                                    const std::optional<std::string>& owner);

}  // namespace tidemarrow::db
