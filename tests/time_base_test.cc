/*
 * Checks the time arithmetic that turns millisecond counts into days, civil dates, zone readings
 * and ISO text, and back again. The tests climb from floor division through the calendar, zones,
 * parser and formatter to the placing and span of a slot. Later tables take their expected values
 * from day_index_from_civil and the two helpers below, so one fault in the calendar or the parser
 * can show up in many tests. The tables of cases use EXPECT and print the input, so each bad row
 * is named, while the long sweeps use ASSERT and stop at the first failure.
 */
#include "base/system_clock.hh"
#include "base/time_text.hh"
#include "timeline/math/calendar/time_base.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "support/time_values.hh"

namespace tidemarrow {
namespace {

// The ends of the 64-bit range lie far outside the calendar. They drive the cases where a
// conversion must return its input untouched or the formatter must fall back.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A text that does not read marks the test as failed but does not stop it: the value becomes 0,
// the start of 1970, so later mismatches in the same test may only be echoes of this one.
std::int64_t at(const char* text) {
  auto v = parse_iso_ms(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(0);
}

// A failed lookup is recorded and UTC stands in, so the result is never dereferenced without a
// value.
Zone zone(const char* name) {
  auto z = find_zone(name);
  EXPECT_TRUE(z.ok()) << name;
  return z.ok() ? *z : Zone::utc();
}

TEST(FloorArithmetic, RoundsTowardsNegativeInfinity) {
  struct Case { std::int64_t a, div, mod; };
  // In each row div * kDayMs + mod gives a back, with mod never negative. Built-in division would
  // turn -1 into 0 remainder -1, putting the last millisecond of 1969 on day 0; here it is day -1,
  // remainder kDayMs - 1.
  const Case cases[] = {
      {0, 0, 0},
      {kDayMs - 1, 0, kDayMs - 1},
      {kDayMs, 1, 0},
      {-1, -1, kDayMs - 1},
      {-kDayMs, -1, 0},
      {-kDayMs - 1, -2, kDayMs - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor_div(c.a, kDayMs), c.div) << c.a;
    EXPECT_EQ(floor_mod(c.a, kDayMs), c.mod) << c.a;
    EXPECT_EQ(day_index_of(c.a), c.div) << c.a;
    EXPECT_EQ(day_start_of(c.a), c.div * kDayMs) << c.a;
  }
}

TEST(CivilCalendar, KnownDatesAndWeekdays) {
  struct Case { CivilDate date; std::int64_t index; unsigned weekday; };
  // Weekdays count from Monday as 0. Day 0 has weekday 3, so the weekday is (index + 3) modulo 7
  // with a floored remainder: 20459 + 3 = 20462 leaves 1, and -1 + 3 leaves 2. Year 0 is an
  // ordinary year here.
  const Case cases[] = {
      {{1970, 1, 1}, 0, 3},          // Thursday
      {{1969, 12, 31}, -1, 2},       // Wednesday
      {{2000, 2, 29}, 11016, 1},     // Tuesday
      {{2026, 1, 6}, 20459, 1},      // Tuesday
      {{2026, 3, 1}, 20513, 6},      // Sunday
      {{1600, 3, 1}, -135080, 2},    // Wednesday
      {{0, 1, 1}, -719528, 5},       // Saturday
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_index_from_civil(c.date), c.index) << c.date.year;
    EXPECT_EQ(civil_from_day_index(c.index), c.date) << c.index;
    EXPECT_EQ(weekday_of_day_index(c.index), c.weekday) << c.index;
  }
}

TEST(CivilCalendar, RoundTripsAndAdvancesOneDayAtATime) {
  // Starts one day before the loop so that the first comparison has a real predecessor. The sweep
  // covers roughly the years -220 to 4160.
  CivilDate prev = civil_from_day_index(-800'001);
  for (std::int64_t i = -800'000; i <= 800'000; ++i) {
    const CivilDate d = civil_from_day_index(i);
    ASSERT_EQ(day_index_from_civil(d), i);
    ASSERT_LT(prev, d);
    // The round trip alone would accept two conversions that agree on an impossible date such as
    // 30 February; these bounds rule that out.
    ASSERT_GE(d.day, 1u);
    ASSERT_LE(d.day, days_in_month(d.year, d.month));
    prev = d;
  }
}

TEST(CivilCalendar, LeapYears) {
  EXPECT_EQ(days_in_month(1900, 2), 28u);
  EXPECT_EQ(days_in_month(2000, 2), 29u);
  EXPECT_EQ(days_in_month(2024, 2), 29u);
  EXPECT_EQ(days_in_month(2026, 2), 28u);
  EXPECT_EQ(days_in_month(2026, 4), 30u);
  // A month out of range has length 0, so a check of day <= length fails for any day from 1 up.
  EXPECT_EQ(days_in_month(2026, 13), 0u);
}

TEST(Zones, LookupIsExactAndReportsTheDatabaseText) {
  EXPECT_EQ(zone("Europe/Madrid").name(), "Europe/Madrid");
  EXPECT_EQ(Zone::utc().name(), "UTC");
  EXPECT_TRUE(Zone().is_plain_utc());
  auto missing = find_zone("Mars/Olympus");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error_text().empty());
  // The name is not trimmed, and an empty one is an error, not a way to ask for UTC.
  EXPECT_FALSE(find_zone(" Europe/Madrid").ok());
  EXPECT_FALSE(find_zone("").ok());
}

TEST(Zones, ConvertsBothWaysAroundMadridTransitions) {
  const Zone madrid = zone("Europe/Madrid");
  // Both columns end in Z because at() needs an offset to read a text. In the zoned column the Z
  // carries no meaning: a ZonedMs counts the local clock reading as if it were UTC.
  struct Case { const char* zoned; const char* utc; };
  // In the gap 02:30 does not exist; taking off the earlier +01:00 gives 01:30 UTC, the same
  // instant as 03:30 at +02:00, so two readings share one instant. In the fold 02:30 happens
  // twice, and +02:00 picks the first, 00:30 UTC.
  const Case to_utc[] = {
      {"2026-01-06T10:00:00.000Z", "2026-01-06T09:00:00.000Z"},  // winter, +01:00
      {"2026-07-01T10:00:00.000Z", "2026-07-01T08:00:00.000Z"},  // summer, +02:00
      {"2026-03-29T01:59:59.999Z", "2026-03-29T00:59:59.999Z"},  // just before the gap
      {"2026-03-29T02:30:00.000Z", "2026-03-29T01:30:00.000Z"},  // inside the gap: offset before
      {"2026-03-29T03:30:00.000Z", "2026-03-29T01:30:00.000Z"},  // after the gap
      {"2026-10-25T02:30:00.000Z", "2026-10-25T00:30:00.000Z"},  // inside the fold: the earlier instant
      {"2026-10-25T03:00:00.000Z", "2026-10-25T02:00:00.000Z"},  // after the fold
      {"1960-06-15T12:00:00.250Z", "1960-06-15T11:00:00.250Z"},  // before 1970
  };
  for (const Case& c : to_utc) EXPECT_EQ(time_text(zone_ms_to_utc_ms(ZonedMs(at(c.zoned)), madrid)), c.utc) << c.zoned;

  // The two fold rows are one millisecond apart in UTC, yet the local reading drops from
  // 02:59:59.999 to 02:00:00.000. Zoned values therefore do not keep the order of instants across
  // a fold.
  const Case to_zone[] = {
      {"2026-01-06T10:00:00.000Z", "2026-01-06T09:00:00.000Z"},
      {"2026-03-29T03:00:00.000Z", "2026-03-29T01:00:00.000Z"},  // first instant of summer time
      {"2026-10-25T02:59:59.999Z", "2026-10-25T00:59:59.999Z"},  // first pass of the fold
      {"2026-10-25T02:00:00.000Z", "2026-10-25T01:00:00.000Z"},  // second pass of the fold
      {"1970-01-01T00:59:59.999Z", "1969-12-31T23:59:59.999Z"},  // negative instant, ms kept
  };
  for (const Case& c : to_zone) EXPECT_EQ(time_text(utc_ms_to_zone_ms(UtcMs(at(c.utc)), madrid)), c.zoned) << c.utc;
}

TEST(Zones, UtcAndOutOfRangeValuesPassThrough) {
  const Zone madrid = zone("Europe/Madrid");
  // 2 January leaves a day of room, so a shift of an hour or two could not carry the value back
  // into year 9999.
  const std::int64_t year_10000 = day_index_from_civil({10000, 1, 2}) * kDayMs;
  const std::int64_t year_minus_10000 = day_index_from_civil({-10000, 1, 2}) * kDayMs;
  // Adding an offset to kMax, or taking one from kMin, would overflow, so such values must come
  // back as they went in.
  for (std::int64_t v : {kMin, kMax, year_10000, year_minus_10000}) {
    EXPECT_EQ(utc_ms_to_zone_ms(UtcMs(v), madrid), ZonedMs(v));
    EXPECT_EQ(zone_ms_to_utc_ms(ZonedMs(v), madrid), UtcMs(v));
  }
  // The last value falls in Madrid's gap but is an ordinary time in UTC, where nothing may be
  // shifted.
  for (std::int64_t v : {std::int64_t{-1}, std::int64_t{0}, at("2026-03-29T02:30:00Z")}) {
    EXPECT_EQ(utc_ms_to_zone_ms(UtcMs(v), Zone::utc()), ZonedMs(v));
    EXPECT_EQ(zone_ms_to_utc_ms(ZonedMs(v), Zone::utc()), UtcMs(v));
  }
}

TEST(ParseIsoMs, AcceptsStrictAndLooseForms) {
  const std::int64_t nine = at("2026-01-06T09:00:00.000Z");
  // Ties the reference value to the calendar, so the rows below are not just the parser compared
  // with itself.
  EXPECT_EQ(nine, day_index_from_civil({2026, 1, 6}) * kDayMs + 9 * kHourMs);
  struct Case { const char* text; std::int64_t expected; };
  // An offset is subtracted: 10:00+01:00 is 09:00, and 09:00 +0100 is 08:00. Fraction digits past
  // the third are cut, not rounded, so .123999 gives 123. The three escaped bytes are the UTF-8
  // minus sign U+2212; the literal is split after them because a hex escape would swallow the
  // digits 05.
  const Case cases[] = {
      {"2026-01-06T09:00:00Z", nine},
      {"2026-01-06t09:00:00z", nine},
      {"2026-01-06 09:00:00Z", nine},
      {"2026-01-06T10:00:00+01:00", nine},
      {"2026-01-06T04:00:00-05:00", nine},
      {"2026-01-06T09:00:00.5Z", nine + 500},
      {"2026-01-06T09:00:00.123999Z", nine + 123},
      {"2026-01-06T09:00:00.000000001Z", nine},
      {"2026-01-06T23:59:60Z", at("2026-01-07T00:00:00Z")},  // leap second
      // Loose forms.
      {"2026-01-06 09:00:00 UTC", nine},
      {"2026-01-06T09:00:00utc", nine},
      {"2026-01-06 09:00:00 +0100", nine - kHourMs},
      {"2026-01-06T10:00:00+01 00", nine},
      {"2026-01-06T10:00:00 +0100", nine},
      {"2026-01-06T04:00:00\xE2\x88\x92" "05:00", nine},
      {"2026 - 01 - 06   09 : 00 : 00   Z  ", nine},
      {"2026-01-06T09:00:00Z   ", nine},
      // Before 1970.
      {"1969-12-31T23:59:59.500Z", -500},
      {"1900-01-01T00:00:00Z", day_index_from_civil({1900, 1, 1}) * kDayMs},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_iso_ms(c.text), std::optional<std::int64_t>(c.expected)) << c.text;
}

TEST(ParseIsoMs, RejectsTextWithoutOffsetOrWithBadFields) {
  // Several rows sit one step past an accepted form: second 60 reads but 61 does not, trailing
  // blanks read but a leading one does not, and UTC reads but GMT does not.
  const char* bad[] = {
      "",
      "2026-01-06T09:00:00",        // no offset
      "2026-01-06",
      "2026-01-06T09:00Z",          // no seconds
      "2026-01-06T09:00:00.Z",      // empty fraction
      "2026-13-06T09:00:00Z",
      "2026-02-29T09:00:00Z",       // not a leap year
      "2026-01-32T09:00:00Z",
      "2026-01-06T24:00:00Z",
      "2026-01-06T09:60:00Z",
      "2026-01-06T09:00:61Z",
      "2026-01-06T09:00:00+24:00",
      "2026-01-06T09:00:00+01:60",
      "2026-01-06T09:00:00+1:00",
      "2026-01-06X09:00:00Z",
      "26-01-06T09:00:00Z",
      "2026-1-6T09:00:00Z",
      " 2026-01-06T09:00:00Z",      // leading blank
      "2026-01-06T09:00:00Zjunk",
      "2026-01-06T09:00:00 GMT",
      "2026-01-06T09:00:00+01:00:00",
  };
  for (const char* text : bad) EXPECT_EQ(parse_iso_ms(text), std::nullopt) << text;
}

// The store's own form is read at fixed places; each of its fields is
// still checked as in any other spelling, and the near misses of the form
// read as the general reader reads them.
TEST(ParseIsoMs, TheStoredFormIsCheckedFieldByField) {
  const std::int64_t nine = day_index_from_civil({2026, 1, 6}) * kDayMs + 9 * kHourMs;
  struct Case { const char* text; std::optional<std::int64_t> expected; };
  // Each text is 24 characters long, like the stored form, so length alone cannot tell the good
  // rows from the bad.
  const Case cases[] = {
      {"2026-01-06T09:00:00.000Z", nine},
      {"2026-01-06T09:00:00.999Z", nine + 999},
      {"2024-02-29T00:00:00.000Z", day_index_from_civil({2024, 2, 29}) * kDayMs},
      {"2026-01-06T23:59:60.000Z", day_index_from_civil({2026, 1, 7}) * kDayMs},  // leap second
      {"0000-01-01T00:00:00.000Z", day_index_from_civil({0, 1, 1}) * kDayMs},
      {"2026-01-06t09:00:00.000z", nine},
      {"2026-01-06 09:00:00.000Z", nine},
      {"2026-02-29T09:00:00.000Z", std::nullopt},
      {"2026-04-31T09:00:00.000Z", std::nullopt},
      {"2026-00-06T09:00:00.000Z", std::nullopt},
      {"2026-13-06T09:00:00.000Z", std::nullopt},
      {"2026-01-00T09:00:00.000Z", std::nullopt},
      {"2026-01-06T24:00:00.000Z", std::nullopt},
      {"2026-01-06T09:60:00.000Z", std::nullopt},
      {"2026-01-06T09:00:61.000Z", std::nullopt},
      {"2026-01-06T09:00:00.0a0Z", std::nullopt},
      {"2026-01-06T09:00:00.000X", std::nullopt},
      {"2026-01-06T09-00:00.000Z", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_iso_ms(c.text), c.expected) << c.text;
}

TEST(FormatIsoMs, WritesTheStoredForm) {
  struct Case { std::int64_t ms; const char* text; };
  // Negative values are split by floor: -kDayMs - 1 is day -2 with kDayMs - 1 left, hence 30
  // December at 23:59:59.999. Years 0 to 9999 take four digits and no sign, later ones a plus, and
  // negative ones a minus before at least four digits.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {900'000, "1970-01-01T00:15:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-kDayMs, "1969-12-31T00:00:00.000Z"},
      {-kDayMs - 1, "1969-12-30T23:59:59.999Z"},
      {day_index_from_civil({9999, 12, 31}) * kDayMs + kDayMs - 1, "9999-12-31T23:59:59.999Z"},
      {day_index_from_civil({10000, 1, 1}) * kDayMs, "+10000-01-01T00:00:00.000Z"},
      {day_index_from_civil({-1, 3, 1}) * kDayMs, "-0001-03-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_iso_ms(c.ms), c.text) << c.ms;
}

TEST(FormatIsoMs, RoundTripsThroughTheParser) {
  // The step is about 90 days and not a whole number of seconds, so the date, time of day and
  // milliseconds all vary between samples.
  for (std::int64_t ms = at("1960-01-01T00:00:00Z"); ms < at("2100-01-01T00:00:00Z"); ms += 7'777'777'777) {
    const std::string text = format_iso_ms(ms);
    ASSERT_EQ(text.size(), 24u);
    ASSERT_EQ(parse_iso_ms(text), std::optional<std::int64_t>(ms)) << text;
  }
}

// A time after 9999 that this program wrote reads back as itself, so that
// nothing takes it for no time at all (the start of 1970).
TEST(FormatIsoMs, YearsAfter9999ReadBackAsWritten) {
  for (const std::int64_t ms : {day_index_from_civil({10000, 1, 1}) * kDayMs + 2 * kHourMs,
                                day_index_from_civil({262143, 12, 31}) * kDayMs}) {
    EXPECT_EQ(parse_iso_ms(format_iso_ms(ms)), std::optional<std::int64_t>(ms)) << format_iso_ms(ms);
  }
  // A plus sign is refused on a four-digit year and on a seven-digit one, and five digits without
  // the sign are refused too.
  for (const char* bad : {"+9999-12-31T00:00:00Z", "+1000000-01-01T00:00:00Z", "10000-01-01T00:00:00Z"}) {
    EXPECT_EQ(parse_iso_ms(bad), std::nullopt) << bad;
  }
}

TEST(FormatIsoMs, ValuesBeyondTheCalendarBecomeTheCurrentTime) {
  for (std::int64_t ms : {kMin, kMax}) {
    // The clock is read on both sides of the call because the exact result cannot be known. The
    // bounds are inclusive, since all three readings may share a millisecond.
    const std::int64_t before = system_utc_now().ms();
    const auto parsed = parse_iso_ms(format_iso_ms(ms));
    const std::int64_t after = system_utc_now().ms();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_GE(*parsed, before);
    EXPECT_LE(*parsed, after);
  }
}

TEST(PlaceSlot, WritesStartEndAndLengthAndKeepsTheRest) {
  Slot s;
  s.id = "a";
  s.title = "Write";
  s.part_of = "t";
  s.locked = true;
  s.deadline_at = testing::due("2026-01-09T00:00:00.000Z");
  s.missed = 3;
  const Slot placed = place_slot(s, ZonedMs(0), Duration(900'000));
  EXPECT_EQ(testing::text_of(placed.start_at), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(testing::text_of(placed.end_at), "1970-01-01T00:15:00.000Z");
  EXPECT_EQ(placed.duration_ms.ms(), 900'000);
  // The three written fields are copied from the result, having been checked above, so this
  // comparison is about the others. They were given distinctive values so that a dropped one would
  // show.
  Slot expected = s;
  expected.start_at = placed.start_at;
  expected.end_at = placed.end_at;
  expected.duration_ms = placed.duration_ms;
  EXPECT_EQ(placed, expected);

  const Slot early = place_slot(s, ZonedMs(-kHourMs), Duration(100));  // length kept as given, not rounded
  EXPECT_EQ(testing::text_of(early.start_at), "1969-12-31T23:00:00.000Z");
  EXPECT_EQ(testing::text_of(early.end_at), "1969-12-31T23:00:00.100Z");
  EXPECT_EQ(early.duration_ms.ms(), 100);
}

// A slot's start is a value now: a text that does not read is refused where
// it is read (time_json_test, row_mapping_test) and never reaches the span.
TEST(SlotSpan, ShortSlotsTakeAQuantum) {
  Slot s;
  s.start_at = ZonedMs(0);
  s.duration_ms = Duration(0);
  EXPECT_EQ(s.start_at, ZonedMs(0));
  // A zero length still spans one quantum. The slot's end_at is not set in this test: the span's
  // end follows from start and duration, as in 09:00 plus two hours giving 11:00.
  EXPECT_EQ(slot_span_end(s).ms(), kQuantumMs);
  s.start_at = testing::zoned("2026-01-06T09:00:00.000Z");
  s.duration_ms = 2 * kOneHour;
  EXPECT_EQ(s.start_at.ms(), at("2026-01-06T09:00:00Z"));
  EXPECT_EQ(slot_span_end(s).ms(), at("2026-01-06T11:00:00Z"));
}

}  // namespace
}  // namespace tidemarrow
