#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/commands/value_bounds.hh"
#include "support/time_values.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::commands {
namespace {

std::string repeat(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::string text_of(const Status& s) { return s.ok() ? "" : s.error_text(); }

TEST(ValueBoundsTest, TimesRunFrom1970ToTheEndOf9999) {
  EXPECT_EQ(format_iso_ms(kLatestTimeMs), "9999-12-31T23:59:59.999Z");
  const struct {
    std::int64_t ms;
    bool ok;
  } ms_cases[] = {{0, true}, {-1, false}, {kLatestTimeMs, true}, {kLatestTimeMs + 1, false},
                  {INT64_MIN, false}, {INT64_MAX, false}, {1'767'225'600'000, true}};
  for (const auto& c : ms_cases) EXPECT_EQ(check_time_ms(ZonedMs(c.ms)).ok(), c.ok) << c.ms;
  const struct {
    const char* text;
    bool ok;
  } text_cases[] = {
      {"1970-01-01T00:00:00.000Z", true},  {"1969-12-31T23:59:59.999Z", false},
      {"9999-12-31T23:59:59.999Z", true},  {"9999-12-31T23:59:59.999-01:00", false},
      {"2026-03-01T09:00:00.000Z", true},  {"not a time", true},  // left to the command
      {"", true},
  };
  for (const auto& c : text_cases) {
    EXPECT_EQ(text_of(check_time_text(time_of_text(c.text))), c.ok ? "" : "Invalid slot time") << c.text;
  }
}

// An asked length of 0 or below makes the shortest slot; a stored record's
// length runs from nothing. Both stop at a year.
TEST(ValueBoundsTest, LengthsRunUpToAYear) {
  const struct {
    std::int64_t ms;
    bool asked_ok;
    bool record_ok;
  } cases[] = {{0, true, true},
               {900'000, true, true},
               {kLongestLengthMs, true, true},
               {kLongestLengthMs + 1, false, false},
               {-1, true, false},
               {9'000'000'000'000'000'000, false, false},
               {INT64_MIN, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(check_length_ms(Duration(c.ms))), c.asked_ok ? "" : "Invalid length") << c.ms;
    EXPECT_EQ(text_of(check_record_length_ms(Duration(c.ms))), c.record_ok ? "" : "Invalid length") << c.ms;
  }
}

TEST(ValueBoundsTest, TextsAreCappedInCharactersOrBytes) {
  const struct {
    const char* what;
    Status status;
    const char* refusal;  // "" = accepted
  } cases[] = {
      {"500 ASCII title", check_title(repeat("t", 500)), ""},
      {"501 ASCII title", check_title(repeat("t", 501)), "The title is too long"},
      {"500 two-byte title", check_title(repeat("\xC3\xA9", 500)), ""},
      {"501 two-byte title", check_title(repeat("\xC3\xA9", 501)), "The title is too long"},
      {"description at the cap", check_description(std::string(1'000'000, 'd')), ""},
      {"description over the cap", check_description(std::string(1'000'001, 'd')), "The description is too long"},
      {"40-character name", check_department_name(repeat("\xC3\xBC", 40)), ""},
      {"40 characters with blanks around", check_department_name("  " + repeat("n", 40) + "\t"), ""},
      {"41-character name", check_department_name(repeat("n", 41)), "The department name is too long"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.status), c.refusal) << c.what;
}

TEST(ValueBoundsTest, RecordsAreCheckedFieldByField) {
  Slot slot;
  slot.start_at = testing::zoned("2026-03-02T09:00:00.000Z");
  slot.end_at = testing::zoned("2026-03-02T10:00:00.000Z");
  slot.duration_ms = Duration(3'600'000);
  slot.title = "Plan";
  EXPECT_TRUE(check_slot(slot).ok());
  Slot late = slot;
  late.deadline_at = testing::due("1960-01-01T00:00:00.000Z");
  EXPECT_EQ(text_of(check_slots({slot, late})), "Invalid slot time");

  UpdateSlotPatch patch;
  patch.now_ms = ZonedMs(1'767'225'600'000);
  EXPECT_TRUE(check_patch(patch).ok());
  patch.edge_ms = ZonedMs(-5);
  EXPECT_EQ(text_of(check_patch(patch)), "Invalid slot time");

  CreateSlotPartial partial;
  partial.description = std::string(1'000'001, 'x');
  EXPECT_EQ(text_of(check_partial(partial)), "The description is too long");

  RestoreSlotUpdate update{"s1", slot.start_at, slot.end_at, Duration(kLongestLengthMs + 1), 0};
  EXPECT_EQ(text_of(check_restore_updates({update})), "Invalid length");
}

}  // namespace
}  // namespace tidemarrow::commands
