#pragma once
// A team-wide setting's re-lay of every row in one pass. The steps a
// setting runs one after the other over the whole team (the Offline
// re-lay, the stale "flex:" markers, the coming days of the first rows,
// the eight-hour mends, the lay-out of every row) each work on one row at
// a time and look at no other row, so here each row is read once, taken
// through the steps in memory, as each step's save would leave it, and
// stored once over what it held: the row store writes only what changed.
// Runs on the connection of a held DbState lock, inside the caller's open
// transaction; opens none of its own.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hh"
#include "base/times.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// The steps of one setting, in their order.
struct TeamRelayPlan {
  ZonedMs now;
  // First of all, each slot's start re-expressed by it (its end follows
  // from the start and the length) and its deadline when that is a time
  // of day, as a change of the app zone writes them; no other field.
  std::function<ZonedMs(ZonedMs)> move_times;
  // The Offline re-lay and the eight-hour mends of each row that holds
  // Offline slots.
  bool offline_steps = true;
  // Where the coming days of the first rows are laid, and up to when.
  enum class FirstRows : char { None, BeforeRelay, AfterFlexMarkers };
  FirstRows first_rows = FirstRows::None;
  ZonedMs first_rows_until;
  bool skip_holidays = false;
  // The "flex:" markers of days after today that no longer hold an Offline
  // slot are dropped after the Offline re-lay.
  bool drop_stale_flex = false;
  // Every row is laid out at the end, and stored as laid out when any slot
  // moved (relayout_and_save).
  bool lay_out_rows = false;
  // Told of each row once its last step is done, as the pass stores it:
  // its slots as a read of the row gives them, and whether the Offline
  // re-lay left the row as it was and no step after it changed the row.
  std::function<void(const std::string& row_id, const std::vector<Slot>& slots, bool relay_left_it)> on_row;
  // When the plan lays every row out: takes each row's stored slots, as a
  // read of the row gives them, while every row so far stands as a re-lay
  // of every row leaves it, in place of the slots the pass hands back (it
  // then hands back none). What it took counts only when the pass says the
  // rows stand; until then it may be let go of.
  std::function<void(const std::string& row_id, std::vector<Slot> stored)> keep_stored;
};

// Whether relay_team_in_one_pass gives what the steps give one by one: not
// before the first Offline re-lay of a database, which joins pieces as no
// later one does (relay_offline_slots).
Result<bool> one_pass_applies(Connection& conn);

// The steps of `plan` over every row: what relay_offline_slots,
// drop_stale_flex_keys, relay_offline_first_rows, check_eight_hour_days and
// relayout_and_save store in that order, stored with one save per changed
// row. A row whose Offline re-lay would be refused keeps what it held
// before that step (one line on standard error), as the step leaves it; a
// refusal at any other step fails the pass. Stamps "updated_at" when it
// stored anything. When the plan lays every row out and a re-lay of every
// row as now stored (by the calendar in force, no hole open) would move
// nothing, hands back every stored slot, grouped by row, as a read of them
// gives them (none when the plan's keep_stored took them): the answer
// after it need neither lay the team out again nor read it.
Result<std::optional<std::vector<Slot>>> relay_team_in_one_pass(Connection& conn, const TeamRelayPlan& plan,
                                                                const UtcClock& clock);

}  // namespace tidemarrow::db
