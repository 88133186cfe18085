#pragma once
// List steps the database side runs over the rows it reads: a reorder
// request turned into numbered copies, the row ids of re-laid slots, the
// stored slots a new row content no longer holds, Offline slots dropped
// from a cut-off or from listed days, the other open pieces of an edited
// slot's task, and the person ids of the stored accounts. Each reads its
// input once and keeps input order.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/edge_records.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

// A row's stored slots by id; the first slot with an id wins.
using SlotIndex = std::unordered_map<std::string, Slot>;
SlotIndex index_slots_by_id(const std::vector<Slot>& slots);

// Copies of the indexed slots in the order of `ids`, each with `sortOrder`
// set to its position. The first id the index lacks fails the whole step
// with "Unknown slot id".
Result<std::vector<Slot>> lookup_slots_by_id(const std::vector<std::string>& ids, const SlotIndex& index);

// The non-empty row ids, repeats kept, unsorted.
std::vector<std::string> collect_row_ids(const std::vector<Slot>& slots);

// The slots whose id is not in `ids`.
std::vector<Slot> retain_unknown_ids(std::vector<Slot> slots, const IdSet& ids);

// Everything but the Offline slots that start at or after the cut-off; an
// Offline slot whose start does not read is kept.
std::vector<Slot> drop_offline_from_cutoff(std::vector<Slot> slots, ZonedMs cutoff);

// The other active pieces of the edited slot's task: by Asana gid when the
// edited slot has one, else by task id.
std::vector<Slot> retain_other_active_pieces(std::vector<Slot> slots, const Slot& edited);

// Everything but the Offline slots whose working day (for their person)
// starts at one of `day_starts`; an unreadable start counts as 0.
std::vector<Slot> drop_offline_of_listed_days(const TeamCalendar& cal, std::vector<Slot> slots,
                                              const std::vector<ZonedMs>& day_starts);

// The accounts' person ids, empty ones included.
std::vector<std::string> collect_user_assignee_ids(std::vector<StoredUser> users);

}  // namespace tidemarrow
