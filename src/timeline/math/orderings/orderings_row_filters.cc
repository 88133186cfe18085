/*
 * Reshapes lists of stored slots and accounts. The filters share keep_if and differ in the test
 * they pass; it moves the kept slots out of a list taken by value. For a reorder,
 * index_slots_by_id is built first and lookup_slots_by_id then clones from it, leaving the index
 * untouched.
 */
#include "timeline/math/orderings/orderings_row_filters.hh"

#include <algorithm>
#include <utility>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

namespace {

template <class Keep>
std::vector<Slot> keep_if(std::vector<Slot> slots, Keep keep) {
  std::vector<Slot> kept;
  kept.reserve(slots.size());
  for (Slot& slot : slots) {
    if (keep(slot)) kept.push_back(std::move(slot));
  }
  return kept;
}

}  // namespace

SlotIndex index_slots_by_id(const std::vector<Slot>& slots) {
  SlotIndex index;
  // emplace does nothing when the id is already present, which is what keeps the first slot.
  for (const Slot& slot : slots) index.emplace(slot.id, slot);
  return index;
}

Result<std::vector<Slot>> lookup_slots_by_id(const std::vector<std::string>& ids, const SlotIndex& index) {
  std::vector<Slot> copies;
  copies.reserve(ids.size());
  for (const std::string& id : ids) {
    const auto found = index.find(id);
    if (found == index.end()) return make_error("Unknown slot id");
    Slot copy = clone_slot(found->second);
    // The size before the push is the position: ids {c, a} give c order 0 and a order 1. A
    // repeated id yields two copies with different positions.
    copy.sort_order = static_cast<std::int64_t>(copies.size());
    copies.push_back(std::move(copy));
  }
  return copies;
}

std::vector<std::string> collect_row_ids(const std::vector<Slot>& slots) {
  std::vector<std::string> ids;
  for (const Slot& slot : slots) {
    if (!slot.row_id.empty()) ids.push_back(slot.row_id);
  }
  return ids;
}

std::vector<Slot> retain_unknown_ids(std::vector<Slot> slots, const IdSet& ids) {
  return keep_if(std::move(slots), [&](const Slot& s) { return !is_listed(ids, s.id); });
}

std::vector<Slot> drop_offline_from_cutoff(std::vector<Slot> slots, ZonedMs cutoff) {
  return keep_if(std::move(slots), [&](const Slot& s) { return !s.is_offline() || s.start_at < cutoff; });
}

std::vector<Slot> retain_other_active_pieces(std::vector<Slot> slots, const Slot& edited) {
  return keep_if(std::move(slots), [&](const Slot& s) {
    if (s.id == edited.id || !is_active_status(s.status)) return false;
    // A linked edited slot matches on gid alone, so a piece with another task id still counts when
    // its gid is equal.
    if (edited.is_linked()) return s.asana_gid == edited.asana_gid;
    return s.task_id() == edited.task_id();
  });
}

std::vector<Slot> drop_offline_of_listed_days(const TeamCalendar& cal, std::vector<Slot> slots,
                                              const std::vector<ZonedMs>& day_starts) {
  // Without listed days nothing can be dropped, so the calendar is not asked.
  if (day_starts.empty()) return slots;
  return keep_if(std::move(slots), [&](const Slot& s) {
    if (!s.is_offline()) return true;
    // Working days depend on the person, so the day is looked up for each slot's own assignee
    // rather than once for the list.
    const ZonedMs day_start = day_window_ms(cal, s.assignee_id, s.start_at).start;
    return std::find(day_starts.begin(), day_starts.end(), day_start) == day_starts.end();
  });
}

std::vector<std::string> collect_user_assignee_ids(std::vector<StoredUser> users) {
  std::vector<std::string> ids;
  ids.reserve(users.size());
  for (StoredUser& user : users) ids.push_back(std::move(user.assignee_id));
  return ids;
}

}  // namespace tidemarrow
