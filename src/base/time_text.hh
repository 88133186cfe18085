#pragma once
// The text form of an instant, read and written only at the edges (the JSON
// forms and the store's row mapping): "YYYY-MM-DDTHH:MM:SS.mmmZ", the same
// for zoned and for UTC instants.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/times.hh"

namespace tidemarrow {

// Reads a date-time with an offset: RFC 3339 first, then a looser form
// (blanks between fields, "UTC", offsets without a colon, U+2212 minus).
// A year after 9999 reads in the form format_iso_ms writes it ("+10000-").
// The result is milliseconds since 1970; digits below a millisecond are
// dropped. Text without an offset, or that does not parse, gives nothing.
std::optional<std::int64_t> parse_iso_ms(std::string_view text);

// The stored text of a time: "YYYY-MM-DDTHH:MM:SS.mmmZ" (24 characters for
// the years 0..9999; a later year is written "+10000-", an earlier one
// "-0001-"). A value beyond about +-262,000 years is written as the
// current UTC time instead.
std::string format_iso_ms(std::int64_t ms);

// The most characters format_iso_ms writes.
inline constexpr std::size_t kMostTimeTextChars = 32;
// format_iso_ms into `out`, which has room for kMostTimeTextChars; returns
// the end of what was written. For the hot writers.
char* write_iso_ms(char* out, std::int64_t ms);
// format_iso_ms appended to `out`.
void append_iso_ms(std::string& out, std::int64_t ms);

// The same, typed.
inline std::optional<ZonedMs> read_zoned_text(std::string_view text) {
  if (auto ms = parse_iso_ms(text)) return ZonedMs(*ms);
  return std::nullopt;
}
inline std::optional<UtcMs> read_utc_text(std::string_view text) {
  if (auto ms = parse_iso_ms(text)) return UtcMs(*ms);
  return std::nullopt;
}
inline std::string time_text(ZonedMs t) { return format_iso_ms(t.ms()); }
inline std::string time_text(UtcMs t) { return format_iso_ms(t.ms()); }

}  // namespace tidemarrow
