#pragma once
// What every slot command shares besides the write frame (write_frame.hh):
// who is acting, the refusal texts several commands give, the edit guards
// (the past, locked and missed slots), the estimate flag of a task, the
// decided admin claim and the walk over the other pieces of a task. Success
// answers the snapshot narrowed for the acting person.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hh"
#include "ops/write_frame.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// --- refusal texts shared by several commands ---------------------------------

inline constexpr std::string_view kInvalidSlotTime = "Invalid slot time";
inline constexpr std::string_view kSlotNoLongerExists = "This slot no longer exists";
inline constexpr std::string_view kCantChangePast = "You can't change the past";
inline constexpr std::string_view kOfflineStaysInPlace = "Offline slots stay in place";
inline constexpr std::string_view kOfflineIsSystemSlot = "Offline slots are system slots";
inline constexpr std::string_view kOfflineCantBeRemoved = "Offline slots are system slots and can't be removed";
inline constexpr std::string_view kOnlyAdminRemovesMissed = "Only an admin can remove a missed record";
inline constexpr std::string_view kNoRows = "No rows";

inline Error slot_refusal(std::string_view text) { return make_error(std::string(text)); }

// --- who acts --------------------------------------------------------------------

// The person a slot command acts for, as the call's session names them. The
// same id narrows the answered snapshot.
struct SlotActor {
  // Nothing: no sign-in stands behind the call (start-up work, tests of the
  // core); the snapshot is whole. "": nobody is signed in; the snapshot is
  // empty.
  std::optional<std::string> viewer_id;

  // A known person, as a call's session names them.
  static SlotActor person(std::string id) { return SlotActor{std::move(id)}; }

  // The acting person's id, or nothing when nobody (or nobody known) acts.
  std::optional<std::string_view> person_id() const;
  // Whom the answer is narrowed for.
  SnapshotViewer viewer() const;
};

// --- the answer ---------------------------------------------------------------------

// The snapshot a successful slot command answers: the stored timeline after
// its writes, narrowed for the actor. The caller holds the lock.
Result<TimelineSnapshot> answer_snapshot(Connection& conn, const SlotActor& actor, const Clocks& clocks);

// --- times and guards -----------------------------------------------------------------

// The past rule of moves and resizes: a slot whose start lies before today
// (the zoned midnight of `now_ms`) may change only while it is still running,
// that is while `now_ms` is before its start plus its stored length (no
// minimum).
bool is_closed_past(const Slot& slot, ZonedMs now_ms);

// Whether a drop would lay a slot before today (the same zoned midnight of
// `now_ms` as the past rule): a move or copy may not put work into the past.
bool drops_before_today(ZonedMs start_ms, ZonedMs now_ms);

// The refusal for an edit of a protected slot: "This slot is locked" for a
// locked slot, else "A missed piece can't be <action>" for a missed one, else
// "A past done slot can't be <action>". The caller decides when to refuse.
std::string slot_guard_message(bool locked, SlotStatus status, std::string_view action);

// Clears the estimate flag of the slot's whole task with one statement: by
// Asana gid within the slot's person when the slot is linked, else by task id.
Status clear_estimate(Connection& conn, const Slot& slot);
// Whether clear_estimate of `edited` reaches `other`.
bool shares_estimate_with(const Slot& edited, const Slot& other);

// Whether a claimed admin right (`byAdmin`) counts for the slot in this
// call: it was claimed and the acting person's stored roles make them an
// admin over the slot's person. The command's rights decide it before the
// operation runs; the operation only follows the answer and reads no roles.
enum class AdminClaim { NotHeld, Held };

// The next slot of `slots` from `cursor` on that is another piece of the
// slot's task (another id, the same task id); the cursor is left just behind
// it. nullptr once the list is used up, and on every later call.
const Slot* find_other_piece(const std::vector<Slot>& slots, std::size_t& cursor, const Slot& slot);

}  // namespace tidemarrow::db
