#include "timeline/math/pass/open_holes.hh"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/orderings/orderings_collects.hh"
#include "timeline/math/orderings/orderings_keys.hh"

namespace tidemarrow {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_set<std::string> ids;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::vector<std::string> open_holes() {
  std::vector<std::string> ids;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ids.assign(r.ids.begin(), r.ids.end());
  }
  // std::string compares its characters as unsigned bytes.
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool is_open_hole(const std::string& slot_id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.ids.contains(slot_id);
}

void add_open_holes(const std::vector<std::string>& slot_ids) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.ids.insert(slot_ids.begin(), slot_ids.end());
}

void remove_open_holes(const std::vector<std::string>& slot_ids) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const std::string& id : slot_ids) r.ids.erase(id);
}

void reset_open_holes_for_tests() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.ids.clear();
}

bool is_hole_still_open(const TeamCalendar& cal, const std::vector<Slot>& row_slots, const std::string& slot_id) {
  const auto piece = std::find_if(row_slots.begin(), row_slots.end(),
                                  [&](const Slot& s) { return s.id == slot_id && is_movable(s); });
  if (piece == row_slots.end()) return false;

  const std::int64_t end = slot_span(*piece).end;
  const std::string& task = piece->task_id();

  const bool later_piece = std::any_of(row_slots.begin(), row_slots.end(), [&](const Slot& s) {
    return s.id != piece->id && is_movable(s) && s.task_id() == task && slot_start_ms(s) > end;
  });
  if (!later_piece) return false;

  if (is_day_off(cal, piece->assignee_id, day_window_ms(cal, piece->assignee_id, end).day)) return false;

  const bool end_covered = std::any_of(row_slots.begin(), row_slots.end(), [&](const Slot& s) {
    if (s.task_id() == task) return false;
    const Span span = slot_span(s);
    return span.start <= end && span.end > end;
  });
  return !end_covered;
}

void prune_open_holes(const TeamCalendar& cal, const std::vector<Slot>& loaded_slots) {
  SlotsByRow rows;
  for (const Slot& s : loaded_slots) rows[s.row_id].push_back(s);
  // The list and the removal are two lock periods: an id added in between
  // is not touched by this prune.
  remove_open_holes(collect_stale_holes(open_holes(), loaded_slots, rows,
                                        [&cal](const std::vector<Slot>& row, const std::string& hole_id) {
                                          return is_hole_still_open(cal, row, hole_id);
                                        }));
}

}  // namespace tidemarrow
