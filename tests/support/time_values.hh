#pragma once
// Times for the tests: a record's times built from the text a test reads
// best ("2026-03-03T09:00:00.000Z"), and the times printed as text when an
// expectation fails.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_text.hh"
#include "base/times.hh"
#include "timeline/types/deadline.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow {

// gtest finds these by the argument's namespace.
inline void PrintTo(ZonedMs t, std::ostream* os) {
  if (t == kUnreadableTime) {
    *os << "(unreadable time)";
    return;
  }
  *os << time_text(t) << " (zoned " << t.ms() << ")";
}
inline void PrintTo(UtcMs t, std::ostream* os) { *os << time_text(t) << " (UTC " << t.ms() << ")"; }
inline void PrintTo(Duration d, std::ostream* os) { *os << d.ms() << " ms"; }
inline void PrintTo(const Deadline& d, std::ostream* os) {
  if (!d) {
    *os << "(no deadline)";
    return;
  }
  PrintTo(d.at(), os);
}

// nlohmann's JSON builder (the tests' command arguments) writes a time or a
// length as its count of milliseconds, as the wire carries `nowMs`.
template <class Json>
void to_json(Json& j, ZonedMs t) {
  j = t.ms();
}
template <class Json>
void to_json(Json& j, UtcMs t) {
  j = t.ms();
}
template <class Json>
void to_json(Json& j, Duration d) {
  j = d.ms();
}

namespace testing {

// The zoned time a text names; a text that does not read fails the test
// that wrote it.
inline ZonedMs zoned(std::string_view text) {
  const std::optional<ZonedMs> t = read_zoned_text(text);
  if (!t) ADD_FAILURE() << "not a time: \"" << text << "\"";
  return t.value_or(ZonedMs());
}
inline UtcMs utc(std::string_view text) {
  const std::optional<UtcMs> t = read_utc_text(text);
  if (!t) ADD_FAILURE() << "not a time: \"" << text << "\"";
  return t.value_or(UtcMs());
}
// A deadline from its text: empty text is none.
inline Deadline due(std::string_view text) {
  if (text.empty()) return Deadline();
  return Deadline(zoned(text));
}
// A time or a deadline as the records' JSON writes it.
inline std::string text_of(ZonedMs t) { return time_text(t); }
inline std::string text_of(const Deadline& d) { return deadline_text(d); }

// Day-start history entries from counts: {from (zoned ms), offset (ms)}.
inline std::vector<DayAnchor> anchors(std::initializer_list<std::array<std::int64_t, 2>> list) {
  std::vector<DayAnchor> out;
  for (const auto& [from, offset] : list) out.push_back(DayAnchor{ZonedMs(from), Duration(offset)});
  return out;
}

inline constexpr Duration minutes(std::int64_t n) { return n * kOneMinute; }
inline constexpr Duration hours(std::int64_t n) { return n * kOneHour; }

}  // namespace testing
}  // namespace tidemarrow
