#pragma once
// Removing every slot of an Asana task that Asana no longer has, on the
// connection of a caller that holds the DbState lock and has a transaction
// open. The locked operations around it (the batch removal, the finished
// tasks the daily sweep asks Asana about, and the sweep's `meta` day) are
// declared in asana_import_db.hh.

#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// Deletes the slots of `gid` on every row and person, whatever their status,
// with their comments. An empty gid touches nothing: unlinked slots carry
// the empty gid. Nothing is re-planned; logs nothing.
Status delete_asana_task_slots(Connection& conn, std::string_view gid);

}  // namespace tidemarrow::db
