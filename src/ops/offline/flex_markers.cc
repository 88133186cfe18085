/*
 * Reads the flex keys out of the meta table, works out the stretch of time each one speaks for,
 * and deletes those whose row has no Offline slot starting in it. The full sweep runs the
 * single-marker drop over the parsed list, and that drop asks for the marker's window first. No
 * window means no delete. Nothing is held between calls: each one reads the stored rows anew.
 */
#include "ops/offline/flex_markers.hh"

#include <string_view>
#include <utility>

#include "base/time_text.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_mapping.hh"
#include "store/row_owner.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

Result<std::string> text_column(const Statement& row) { return row.text(0); }
Result<bool> row_exists(const Statement&) { return true; }

// Splits at the first colon after the prefix: "flex:r1:500" gives row "r1" and day 500, while
// "flex:r1:2:500" leaves "2:500", which is no integer, and yields nothing. The key must be at
// least as long as the prefix, which the query in flex_markers sees to.
std::optional<FlexMarker> read_marker(std::string key) {
  std::string_view rest = key;
  rest.remove_prefix(meta_key::kFlexPrefix.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> day = parse_meta_integer(rest.substr(colon + 1));
  if (!day) return std::nullopt;
  // Copied out before the key is moved from, since `rest` only views the key's own characters.
  std::string row_id(rest.substr(0, colon));
  return FlexMarker{std::move(key), std::move(row_id), ZonedMs(*day)};
}

}  // namespace

Result<std::vector<FlexMarker>> flex_markers(Connection& conn) {
  TRY_ASSIGN(std::vector<std::string> keys,
             query_rows(conn, "SELECT key FROM meta WHERE substr(key, 1, 5) = 'flex:'", RowPolicy::Skip,
                        text_column));
  std::vector<FlexMarker> markers;
  markers.reserve(keys.size());
  for (std::string& key : keys) {
    if (std::optional<FlexMarker> m = read_marker(std::move(key))) markers.push_back(std::move(*m));
  }
  return markers;
}

Result<std::optional<FlexDay>> flex_marker_day(Connection& conn, const FlexMarker& marker, ZonedMs now_ms) {
  if (marker.day <= day_start_of(now_ms)) return std::optional<FlexDay>();
  TRY_ASSIGN(const std::optional<std::string> person, owner_of_row(conn, marker.row_id));
  const ZonedMs from = person ? day_start_at(conn.calendar(), *person, marker.day) : marker.day;
  // The end is looked up as the next day's start, not as `from` plus 24 hours, because an owner's
  // day start can change: 06:00 followed by 08:00 makes a window of 26 hours.
  const ZonedMs to = person ? day_start_at(conn.calendar(), *person, marker.day + kOneDay) : marker.day + kOneDay;
  return std::optional<FlexDay>(FlexDay{from, to});
}

Status drop_flex_marker_if_stale(Connection& conn, const FlexMarker& marker, ZonedMs now_ms) {
  TRY_ASSIGN(const std::optional<FlexDay> day, flex_marker_day(conn, marker, now_ms));
  if (!day) return {};
  // Only a slot's start counts, and the window is half-open: a slot starting exactly at `to`
  // belongs to the next day, and one reaching in from before `from` does not keep the marker.
  TRY_ASSIGN(const auto offline,
             conn.query_optional(
                 "SELECT 1 FROM slots WHERE row_id = ?1 AND delta != '' AND start_at >= ?2 AND start_at < ?3",
                 row_exists, marker.row_id, stored_time_text(day->from), stored_time_text(day->to)));
  if (!offline) TRY(delete_meta_key(conn, marker.key));
  return {};
}

Status drop_stale_flex_keys(Connection& conn, ZonedMs now_ms) {
  // The keys are all collected before the first delete, so no delete runs under an open read of
  // meta. The first failure ends the sweep with the later markers unchecked.
  TRY_ASSIGN(const std::vector<FlexMarker> markers, flex_markers(conn));
  for (const FlexMarker& m : markers) TRY(drop_flex_marker_if_stale(conn, m, now_ms));
  return {};
}

}  // namespace tidemarrow::db
