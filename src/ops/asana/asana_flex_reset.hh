#pragma once
// The once-per-database clean-up of the system slots of an earlier kind:
// blocked "Flex-Break", "Delta" and "Break" slots from tomorrow on go, and so
// do the laid-day flags of those days, so that the import's re-laying right
// after lays them afresh. Today and the past stay as they are.
//
// Runs on the import's connection inside its transaction; ends by setting
// "flex_reset_1". The caller runs it only while that flag is absent.

#include "base/times.hh"

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

Status reset_flex_slots_once(Connection& conn, ZonedMs now_ms);

}  // namespace tidemarrow::db
