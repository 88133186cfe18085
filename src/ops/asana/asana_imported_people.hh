#pragma once
// The local person behind an imported Asana user, and that person's first
// row, on the connection of an import that holds the lock and has its
// transaction open. Neither locks, begins, commits nor logs.

#include <string>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "timeline/types/asana_import.hh"

namespace tidemarrow::db {

// The colour every person created by an import starts with.
inline constexpr std::string_view kImportedPersonColor = "#64748b";

// The id of the person linked to the record's gid (the first the database
// returns when several are); a new person "assignee-" + UUID when none is.
// A found person takes the fetched name only when the profile was read
// afresh, and the photo whenever the fetch brought one; nothing else of them
// changes. An empty gid never matches anyone.
Result<std::string> upsert_imported_person(Connection& conn, const ImportedPerson& person);

// The person's row with the smallest sort order; a new row "row-" + the
// person id, sort order 0, when they have none.
Result<std::string> ensure_first_row(Connection& conn, std::string_view person_id);

}  // namespace tidemarrow::db
