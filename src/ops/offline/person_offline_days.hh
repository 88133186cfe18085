#pragma once
// Re-laying one person's coming Offline days after their day start changed:
// the Offline slots from an instant on and the matching "flex:" day keys go,
// and the coming eight days of every first row are laid again.

#include <cstdint>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// `from_ms` is the first instant whose Offline slots are thrown away; the
// flex keys of its calendar day and later go with them. Runs on the
// connection of a held DbState lock. When the caller has no transaction
// open the whole run is one, so that a failure never leaves the person
// with thrown-away days that were not laid again.
Status relay_person_offline(Connection& conn, std::string_view person_id, ZonedMs from_ms, ZonedMs now_ms);

}  // namespace tidemarrow::db
