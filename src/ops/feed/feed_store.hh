#pragma once
// The updates feed store: items kept as JSON in `updates` for three days,
// each viewer's read and hidden marks in `update_reads`. One stored item is
// seen by every viewer allowed to see the person it is about. The items
// themselves are made by feed_items.hh; pruning is prune_updates
// (feed_and_people_upkeep.hh).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "store/upgrade/feed_and_people_upkeep.hh"
#include "timeline/types/feed.hh"

namespace tidemarrow::db {

// Stores the item on a connection its caller has locked.
Status insert_update(Connection& conn, const UpdateItem& item);

// The viewer's feed, newest first (the same instant: inserted last first),
// without the items they hid and with their read marks; only the items about
// people they may see. Prunes first. A viewer id that is not the acting
// (signed-in) person's gets an empty list. Failures are logged with "db".
Result<std::vector<UpdateItem>> list_updates_for_viewer(DbState& state, std::string_view viewer_id,
                                                        std::string_view acting_person_id,
                                                        const Clocks& clocks);

enum class UpdateFlag { Read, Hidden };

// Sets the viewer's mark on the item id (which need not name an item); a
// mark is never cleared. A viewer id that is not the acting person's writes
// nothing. Failures are logged with "db".
Status set_update_flag(DbState& state, std::string_view update_id, std::string_view viewer_id, UpdateFlag flag,
                       std::string_view acting_person_id);


}  // namespace tidemarrow::db
