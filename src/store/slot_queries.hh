#pragma once
// The standard slot queries, on the row mapping. They run on the
// connection of a held DbState lock and take their statements from the
// connection's cache.

#include <functional>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/row_mapping.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// Every stored slot, in the table's own order ("SELECT * FROM slots").
// Fails only when the query cannot be prepared.
Result<std::vector<Slot>> all_slots(Connection& conn);
// The same slots split into rows by rowId (the person's id when rowId is
// empty): rows in order of first appearance, slots in the table's order.
Result<std::vector<std::vector<Slot>>> all_slots_by_row(Connection& conn);

// The slots of one row by sort_order; a row id no slot has gives an empty
// list.
Result<std::vector<Slot>> slots_of_row(Connection& conn, std::string_view row_id);

// The slots slots_of_row gives, in its order, each handed to `visit` as a
// view of the stored row instead of a copy: for a pass that only reads.
// The view is valid only during the call.
Status visit_slots_of_row(Connection& conn, std::string_view row_id,
                          const std::function<void(const SlotRowView&)>& visit);

// One slot by id. Fails with "Query returned no rows" when the id is not
// stored, with the column's failure when the row does not map, or with the
// query's failure; callers put their own not-found message in its place.
Result<Slot> slot_by_id(Connection& conn, std::string_view slot_id);

}  // namespace tidemarrow::db
