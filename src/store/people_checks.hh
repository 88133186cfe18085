#pragma once
// The existence check most people operations begin with, and the count of
// rows a write changed. Once one of them
// holds the database lock, every failure it returns is logged with the tag
// "db" first (log_db_failure).

#include <cstdint>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kPersonNotFound = "Person not found";

// Nothing when the person is stored; "Person not found" when not; the
// database's message for any other failure.
Status require_person(Connection& conn, std::string_view person_id);

// The rows changed by the connection's most recent INSERT, UPDATE or DELETE.
std::int64_t changed_rows(Connection& conn);

}  // namespace tidemarrow::db
