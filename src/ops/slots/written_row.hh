#pragma once
// A row a slot command stores from the one read of it that its transaction
// made, and then hands to the kept timeline as it now stands, so that the
// lay-out step after the command does not read the row again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "readmodel/kept_timeline.hh"
#include "store/row_store.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// save_slots over `as_stored` (read in this transaction, nothing written to
// the row since), answering also the row's slots as they are now stored
// when that is known exactly: every stored slot of the row was read, each
// slot the row held carries the fields the save leaves as stored, and
// each listed slot the row did not hold is `new_id` (the slot a create
// inserts) or is a piece of a task (one the lay-out cut), read back by its
// id and found in this row, which then holds no other slot. Nothing otherwise, for the row
// to be read again.
Result<std::optional<std::vector<Slot>>> save_row_as_read(Connection& conn, std::string_view row_id,
                                                           const std::vector<Slot>& slots,
                                                           const RowAsStored& as_stored, std::string_view new_id,
                                                           const UtcClock& clock);

// What the write's pass found of the row it laid out (see HeldStill): the
// row in the pass's order when it holds still, with the holes and the
// calendar of the connection as the pass left them; nothing otherwise.
std::optional<HeldStill> held_still(Connection& conn, LaidRow laid);

// Hands `stored` (what save_row_as_read answered) to the kept timeline as
// the row's laying group, once the write is committed, with what the
// write's pass found of it. Does nothing without a kept timeline or inside
// a transaction.
void hand_written_row(Connection& conn, const std::string& row_id, std::optional<std::vector<Slot>> stored,
                      std::optional<HeldStill> held = std::nullopt);

}  // namespace tidemarrow::db
