#pragma once
// Whose a stored slot or person row is: the one query every caller uses.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// The person of the stored slot; nothing when no slot has this id.
Result<std::optional<std::string>> owner_of_slot(Connection& conn, std::string_view slot_id);
// The person of the stored row; nothing when no row has this id.
Result<std::optional<std::string>> owner_of_row(Connection& conn, std::string_view row_id);

}  // namespace tidemarrow::db
