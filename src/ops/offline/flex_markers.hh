#pragma once
// The "flex:" markers: "flex:" + row id + ":" + day, set once the coming
// day of a first row holds its Offline slots, so that it is laid only once.
// A marker of a day after today whose row no longer holds an Offline slot
// starting in that day's working window is stale: the day is laid again.

#include <optional>
#include <string>
#include <vector>

#include "base/result.hh"
#include "base/times.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

struct FlexMarker {
  std::string key;
  std::string row_id;
  ZonedMs day;
};

// Every stored marker whose key reads (the rest after the row id may hold
// further colons, and then is no day: such a key is left out).
Result<std::vector<FlexMarker>> flex_markers(Connection& conn);

// The working window of the marker's day, for the row's owner (the
// calendar day itself for a row of nobody); nothing for a day that is not
// after the day of `now_ms`, whose marker stays whatever the row holds.
struct FlexDay {
  ZonedMs from;
  ZonedMs to;
};
Result<std::optional<FlexDay>> flex_marker_day(Connection& conn, const FlexMarker& marker, ZonedMs now_ms);

// Deletes the marker when it is stale by the row as stored.
Status drop_flex_marker_if_stale(Connection& conn, const FlexMarker& marker, ZonedMs now_ms);

// The same for every stored marker.
Status drop_stale_flex_keys(Connection& conn, ZonedMs now_ms);

}  // namespace tidemarrow::db
