#pragma once
// The row invariants that every open restores: each person has exactly one
// row in `person_rows`, each slot of a person lies on a row, and no slot
// keeps a status text of an earlier release. Each statement commits by
// itself; none of these opens a transaction.

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// Gives every person without a row the row "row-" + person id (sort order
// 0) and puts every slot of a person that lies on no row onto the person's
// first row. Adds `slots`.`row_id` first when an older file lacks it.
Status backfill_person_rows(Connection& conn);

// "submitted" and "finished" become "done", "warning" becomes "started",
// "canceled" becomes "blocked"; a reserved slot titled "Reserved" or ''
// is titled "Free description".
Status rename_legacy_statuses(Connection& conn);

// A person with several rows keeps the first (lowest sort order); the
// slots of the others move onto it and the others are deleted.
Status dedupe_person_rows(Connection& conn);

}  // namespace tidemarrow::db
