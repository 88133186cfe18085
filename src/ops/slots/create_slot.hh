#pragma once
// Adding a new task to a person's row. Without an explicit start the slot
// goes to the first free working time from now on that fits its length; the
// row is then re-planned with the new slot pinned.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

inline constexpr Duration kNewSlotDefault = 2 * kOneHour;
inline constexpr std::string_view kNewSlotTitle = "New task";

struct NewSlotRequest {
  std::string assignee_id;
  // The page's choices; an absent field takes its default (pending, "New
  // task", no description, two hours).
  CreateSlotPartial partial;
  // Used only when it is a row of `assignee_id`; else the person's first row.
  std::optional<std::string> row_id;
  // The page's current zoned time; the command's `now` when absent.
  std::optional<ZonedMs> now_ms;
  // Observed US federal holidays count as days off for the search.
  bool skip_holidays = false;
  // Taken as it is: no rounding, no test against occupied time or days off.
  std::optional<ZonedMs> start_ms;
};

// A person without rows is "No rows". The insert and the re-plan run in one
// transaction: on failure no slot is created.
Result<TimelineSnapshot> db_create_slot(DbState& state, const NewSlotRequest& request, const SlotActor& actor,
                                        ZonedMs now_ms, const Clocks& clocks);

}  // namespace tidemarrow::db
