#pragma once
// Which row of a person receives a slot that is moved, copied or created
// there. The caller holds the DbState lock.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// The id of the person's first row (lowest sort order); "No rows" for any
// failure, a person without rows included.
Result<std::string> first_row_id(Connection& conn, std::string_view person_id);

// `row_id` when it names a row of that person; otherwise (no such row, or
// another person's row, or none given) the person's first row. A failed
// lookup of the given row is the database's text.
Result<std::string> pick_target_row(Connection& conn, std::string_view person_id,
                                    std::optional<std::string_view> row_id);

}  // namespace tidemarrow::db
