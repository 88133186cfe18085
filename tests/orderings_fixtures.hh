#pragma once
// Small builders shared by the orderings tests: slots named by id, with a
// start and a sort order, and the id lists the tables compare against.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "base/time_text.hh"
#include "support/time_values.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {
inline void PrintTo(const Span& s, std::ostream* os) { *os << "{" << s.start.ms() << ", " << s.end.ms() << "}"; }
}  // namespace tidemarrow

namespace tidemarrow::testing_orderings {

// 2025-03-03T00:00:00Z, a Monday.
inline constexpr std::int64_t kMonday = 20'150 * kDayMs;

// The zoned instant at `ms`.
inline ZonedMs iso(std::int64_t ms) { return ZonedMs(ms); }

// A slot starting at the time `start_at` names. A text that is not a time
// starts at 0, as the engine counted such a start when records held text.
inline Slot make_slot(std::string id, std::string_view start_at = {}, std::int64_t sort_order = 0) {
  Slot s;
  s.id = std::move(id);
  s.start_at = read_zoned_text(start_at).value_or(ZonedMs(0));
  s.sort_order = sort_order;
  s.duration_ms = Duration(kHourMs);
  return s;
}
inline Slot make_slot(std::string id, ZonedMs start_at, std::int64_t sort_order = 0) {
  Slot s = make_slot(std::move(id), std::string_view(), sort_order);
  s.start_at = start_at;
  return s;
}

// A slot at `start_ms` for `duration_ms`.
inline Slot timed_slot(std::string id, std::int64_t start_ms, std::int64_t duration_ms,
                       SlotStatus status = SlotStatus::Pending) {
  Slot s = make_slot(std::move(id), iso(start_ms));
  s.duration_ms = Duration(duration_ms);
  s.end_at = iso(start_ms + duration_ms);
  s.status = status;
  return s;
}

// Spans from counts of zoned milliseconds, for the tables.
inline Span span(std::int64_t start, std::int64_t end) { return Span{ZonedMs(start), ZonedMs(end)}; }
inline std::vector<Span> spans(std::initializer_list<std::array<std::int64_t, 2>> list) {
  std::vector<Span> out;
  for (const auto& [start, end] : list) out.push_back(span(start, end));
  return out;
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
