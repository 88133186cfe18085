#pragma once
// The steps of update_slot after its checks, shared by its two source files.
// The caller holds the lock and has no transaction open.

#include <cstdint>
#include <vector>

#include "base/result.hh"
#include "ops/slot_command_frame.hh"
#include "ops/offline/offline_relay.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// One edit under way.
struct SlotEdit {
  Connection& conn;
  // The slot as its row holds it (its estimate flag already cleared in
  // memory when the command cleared it).
  const Slot& slot;
  // The slot's row in stored order, the slot included.
  const std::vector<Slot>& row;
  const UpdateSlotPatch& patch;
  // What the rights decided of the patch's claimed admin right.
  AdminClaim admin;
  ZonedMs now_ms;
  const SlotActor& actor;
  const OfflineRelay& relay;
  const Clocks& clocks;
};

// The field update: every given plain field, the deadline, a completion with
// its other pieces, the spreading of status and lock to the task's other
// pieces, then the start-of-work road.
Status apply_field_update(const SlotEdit& edit);

}  // namespace tidemarrow::db
