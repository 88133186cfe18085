#pragma once
// The indexes of the planning database besides the primary keys: each one
// serves lookups that would otherwise read a whole table that grows with
// the team's work (a row's slots, a task's pieces, a slot's comments, the
// feed by age). A few are partial: they hold only the slots that a repair
// at open would change (or has to look at), so that the repair finds them
// without reading every slot, and they stay empty while the data is in
// shape. Creating them is idempotent, so every open runs it and a file made
// before they existed gains them at its next open.

#include <span>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// The conditions of the partial indexes, shared with the repairs that read
// them: SQLite uses a partial index only for a query whose condition
// contains the index's own.
// Blocked slots still titled as the old flexible breaks.
inline constexpr std::string_view kFlexBreakSlots = "title = 'Flex-Break' AND status = 'blocked'";
// Locked slots; few in any plan.
inline constexpr std::string_view kLockedSlots = "COALESCE(locked, 0) != 0";
// Offline slots under another title than "Offline".
inline constexpr std::string_view kMistitledOfflineSlots = "delta != '' AND title != 'Offline'";
// Offline slots on a row: the checks at every start find the rows that hold
// some (and their people) in this index alone. The row term keeps it from
// the repairs' queries, which its own partial index serves better.
inline constexpr std::string_view kOfflineRowSlots = "delta != '' AND row_id != ''";
// Slots with a status of earlier releases, or a reservation under its old title.
inline constexpr std::string_view kLegacyStatusSlots =
    "status IN ('submitted', 'finished', 'warning', 'canceled') OR (status = 'reserved' AND title IN ('Reserved', ''))";

struct IndexSpec {
  std::string_view name;
  std::string_view table;
  // The indexed columns as they follow the table name, e.g. "(row_id, sort_order)".
  std::string_view columns;
  // For a partial index, the condition of the rows it holds; the queries
  // that use it repeat the condition word for word.
  std::string_view where = {};
};

// Every index, in creation order.
std::span<const IndexSpec> schema_indexes();

// "CREATE INDEX IF NOT EXISTS name ON table columns", then " WHERE " and
// the condition of a partial index.
std::string create_index_sql(const IndexSpec& index);

// Creates every index that does not exist yet, in one transaction. The
// tables and the columns they index must exist.
Status create_schema_indexes(Connection& conn);

}  // namespace tidemarrow::db
