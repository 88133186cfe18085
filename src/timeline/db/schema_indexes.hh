#pragma once
// The indexes of the planning database besides the primary keys: each one
// serves lookups that would otherwise read a whole table that grows with
// the team's work (a row's slots, a task's pieces, a slot's comments, the
// feed by age). Creating them is idempotent, so every open runs it and a
// file made before they existed gains them at its next open.

#include <span>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "timeline/db/connection.hh"

namespace tidemarrow::db {

struct IndexSpec {
  std::string_view name;
  std::string_view table;
  // The indexed columns as they follow the table name, e.g. "(row_id, sort_order)".
  std::string_view columns;
};

// Every index, in creation order.
std::span<const IndexSpec> schema_indexes();

// "CREATE INDEX IF NOT EXISTS name ON table columns".
std::string create_index_sql(const IndexSpec& index);

// Creates every index that does not exist yet, in one transaction. The
// tables and the columns they index must exist.
Status create_schema_indexes(Connection& conn);

}  // namespace tidemarrow::db
