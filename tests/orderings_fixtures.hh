#pragma once
// Small builders shared by the orderings tests: slots named by id, with a
// start text and a sort order, and the id lists the tables compare against.

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::testing_orderings {

// 2025-03-03T00:00:00Z, a Monday.
inline constexpr std::int64_t kMonday = 20'150 * kDayMs;

inline std::string iso(std::int64_t ms) { return format_iso_ms(ms); }

inline Slot make_slot(std::string id, std::string start_at = {}, std::int64_t sort_order = 0) {
  Slot s;
  s.id = std::move(id);
  s.start_at = std::move(start_at);
  s.sort_order = sort_order;
  s.duration_ms = kHourMs;
  return s;
}

// A slot at `start_ms` for `duration_ms`.
inline Slot timed_slot(std::string id, std::int64_t start_ms, std::int64_t duration_ms,
                       SlotStatus status = SlotStatus::Pending) {
  Slot s = make_slot(std::move(id), iso(start_ms));
  s.duration_ms = duration_ms;
  s.end_at = iso(start_ms + duration_ms);
  s.status = status;
  return s;
}

inline std::vector<std::string> ids_of(const std::vector<Slot>& slots) {
  std::vector<std::string> ids;
  for (const Slot& s : slots) ids.push_back(s.id);
  return ids;
}

inline std::vector<std::string> ids_of(const SlotRefs& refs) {
  std::vector<std::string> ids;
  for (const Slot* s : refs) ids.push_back(s->id);
  return ids;
}

inline SlotRefs refs_to(const std::vector<Slot>& slots) {
  SlotRefs refs;
  for (const Slot& s : slots) refs.push_back(&s);
  return refs;
}

}  // namespace tidemarrow::testing_orderings
