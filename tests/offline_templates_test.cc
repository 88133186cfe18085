/*
 * Checks how a person's Offline template is read from stored JSON text, written back and used to
 * label new slots. A template is a list of [offset, length] pairs in milliseconds from the day
 * start. Reading also brings the total to 16 hours where it can, so what comes out may differ from
 * what was stored. The store tests then go through the meta table, where a missing or unreadable
 * value ends in the default template.
 */
#include "store/offline_templates.hh"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "store/meta.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::testing {
namespace {

using db::parse_delta_template;

// A template from counts of milliseconds: {offset, length}.
OfflineTemplate windows(std::initializer_list<std::array<std::int64_t, 2>> list) {
  OfflineTemplate out;
  for (const auto& [offset, length] : list) out.push_back(OfflineWindow{Duration(offset), Duration(length)});
  return out;
}

// An empty read means that the stored text counts as missing, which is not the same as a template
// without windows.
struct TemplateCase {
  const char* name;
  const char* stored;
  std::optional<OfflineTemplate> read;
};

class DeltaTemplateReading : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(DeltaTemplateReading, NormalisesToSixteenHoursOrReadsAsMissing) {
  EXPECT_EQ(parse_delta_template(GetParam().stored), GetParam().read) << GetParam().stored;
}

// The default adds up to 11 + 1 + 4 = 16 hours and stays as it is. In evening_widened, 10 + 4
// hours lack two, so the evening starts at 18:00 instead of 20:00. In evening_past_midnight, 20:00
// plus 11 hours wraps to a morning of 7 hours, and the evening grows to 9. In evening_into_morning
// the wrapped 4 hours already lie within the morning, so 11 + 4 lack one hour. Without a window
// that ends at midnight there is nothing to widen, and 20 hours are too many. The too_big number
// is one above the largest signed 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeltaTemplateReading,
    ::testing::Values(
        TemplateCase{"default", "[[0,39600000],[50400000,3600000],[72000000,14400000]]",
                     windows({{0, 39'600'000}, {50'400'000, 3'600'000}, {72'000'000, 14'400'000}})},
        TemplateCase{"blanks", " [ [0, 39600000] ,\n[50400000,3600000],[72000000,14400000]] ",
                     windows({{0, 39'600'000}, {50'400'000, 3'600'000}, {72'000'000, 14'400'000}})},
        TemplateCase{"evening_widened", "[[0,36000000],[72000000,14400000]]",
                     windows({{0, 36'000'000}, {64'800'000, 21'600'000}})},
        TemplateCase{"evening_past_midnight", "[[72000000,39600000]]",
                     windows({{0, 25'200'000}, {54'000'000, 32'400'000}})},
        TemplateCase{"evening_into_morning", "[[0,39600000],[72000000,28800000]]",
                     windows({{0, 39'600'000}, {68'400'000, 18'000'000}})},
        TemplateCase{"last_not_at_midnight", "[[0,36000000],[50400000,3600000]]", std::nullopt},
        TemplateCase{"twenty_hours", "[[0,72000000]]", std::nullopt},
        TemplateCase{"empty", "[]", std::nullopt}, TemplateCase{"not_json", "abc", std::nullopt},
        TemplateCase{"one_number", "[[0]]", std::nullopt},
        TemplateCase{"not_integer", "[[0,1.5]]", std::nullopt},
        TemplateCase{"too_big", "[[0,9223372036854775808]]", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeltaTemplateText, WritesWithoutBlanksAndReadsBack) {
  // The text must match byte for byte, without blanks, and the default must survive the round trip
  // unchanged by the 16-hour rule.
  const std::string text = db::delta_template_text(db::default_offline_template());
  EXPECT_EQ(text, "[[0,39600000],[50400000,3600000],[72000000,14400000]]");
  EXPECT_EQ(parse_delta_template(text), db::default_offline_template());
}

class DeltaTemplateStore : public SlotCommandTest {};

TEST_F(DeltaTemplateStore, LoadsByRowKeyAndFallsBackToDefault) {
  // The connection is reached through the lock, so the lock has to stay in scope for as long as
  // conn is used.
  auto held = state().lock();
  auto& conn = held.conn();
  EXPECT_EQ(db::delta_template_key("row-P"), "delta_template:row-P");
  auto missing = db::load_delta_template(conn, "row-P");
  // A missing key is a successful read with an empty value, which keeps it apart from a database
  // error.
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  // The stored 14 hours come back as 16, so the widening also applies on the way through the
  // store.
  ASSERT_TRUE(db::write_meta_value(conn, "delta_template:row-P", "[[0,36000000],[72000000,14400000]]").ok());
  auto loaded = db::delta_template_or_default(conn, "row-P");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, windows({{0, 36'000'000}, {64'800'000, 21'600'000}}));
  // Text that can't be parsed gives the default rather than an error.
  ASSERT_TRUE(db::write_meta_value(conn, "delta_template:row-P", "abc").ok());
  auto fallback = db::delta_template_or_default(conn, "row-P");
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(*fallback, db::default_offline_template());
}

// A slot that starts at the day start is a morning, one that ends 24 hours after it is an evening,
// and the rest are lunches. The last argument is that day start. The final case ends at hour 25,
// so it gets the lunch kind although it is the last span of its day.
TEST(NewOfflineSlot, KindFollowsPlaceInDay) {
  const auto morning = db::new_offline_slot("P", "row-P", at_d(0), at_d(11), at_d(0));
  const auto lunch = db::new_offline_slot("P", "row-P", at_d(14), at_d(15), at_d(0));
  const auto evening = db::new_offline_slot("P", "row-P", at_d(20), at_d(24), at_d(0));
  EXPECT_EQ(morning.delta, "morning");
  EXPECT_EQ(lunch.delta, "lunch");
  EXPECT_EQ(evening.delta, "evening");
  EXPECT_EQ(morning.status, SlotStatus::Blocked);
  EXPECT_EQ(morning.title, "Offline");
  EXPECT_EQ(morning.duration_ms.ms(), 11 * kHourMs);
  EXPECT_EQ(testing::text_of(morning.start_at), text_d(0));
  EXPECT_EQ(testing::text_of(evening.end_at), text_d(0, 0, 1));
  EXPECT_EQ(morning.id.size(), 36u);
  EXPECT_NE(morning.id, lunch.id);
  // A 25-hour day: the last span does not end 24 hours after the start.
  EXPECT_EQ(db::new_offline_slot("P", "row-P", at_d(20), at_d(25), at_d(0)).delta, "lunch");
}

}  // namespace
}  // namespace tidemarrow::testing
