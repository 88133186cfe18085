/*
 * Reads the planning edge from meta and falls back to the default for any failure or unusable
 * value.
 */
#include "store/planning_edge.hh"

#include <optional>

#include "store/meta.hh"
#include "store/meta_keys.hh"

namespace tidemarrow::db {

std::int64_t read_planning_edge(Connection& conn) {
  const auto stored = read_meta_value(conn, meta_key::kPlanningEdge);
  // Both layers are checked before `**stored`: first the read itself, then whether the key exists.
  if (!stored.ok() || !*stored) return kDefaultPlanningEdgeMinutes;
  const std::optional<std::int64_t> minutes = parse_meta_integer(**stored);
  if (!minutes || *minutes < 0 || *minutes > kLastMinuteOfDay) return kDefaultPlanningEdgeMinutes;
  return *minutes;
}

}  // namespace tidemarrow::db
