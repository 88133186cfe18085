/*
 * Exercises the store's key and value table, mostly by writing through one function and reading
 * back through another or through the raw text. Each test that touches the table opens a database
 * of its own, so no key carries over from one test to the next. The readers wrap their answer
 * twice where a key may be absent: the outer layer tells failure from success, the inner one
 * absent from present, hence the double stars. Clocks are passed in where a stamp must be exact.
 */
#include "store/meta.hh"

#include <gtest/gtest.h>

#include "store/meta_keys.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::TestDatabase;

// 2026-03-05T14:25:01.007Z
constexpr std::int64_t kFixedUtcMs = 1'772'720'701'007;

// Counting the rows tells a value that was replaced from one stored a second time beside the old
// one, which reading the value alone would not show.
std::int64_t rows_with_key(Connection& conn, std::string_view key) {
  return *conn.query_one(
      "SELECT COUNT(*) FROM meta WHERE key = ?1", [](const Statement& r) { return r.integer(0); }, key);
}

TEST(Meta, AFlagIsSetByThePresenceOfItsKeyWhateverItsValue) {
  TestDatabase db;
  auto& conn = db.conn();
  EXPECT_FALSE(*meta_flag_is_set(conn, meta_key::kDeltaKinds1));
  // The text "0" is chosen because a switch would read it as off, while a flag looks only for the
  // key.
  ASSERT_TRUE(write_meta_value(conn, meta_key::kDeltaKinds1, "0").ok());
  EXPECT_TRUE(*meta_flag_is_set(conn, meta_key::kDeltaKinds1));
  ASSERT_TRUE(set_meta_flag(conn, meta_key::kRepair1004).ok());
  // Setting a flag twice must succeed and leave a single row.
  ASSERT_TRUE(set_meta_flag(conn, meta_key::kRepair1004).ok());
  EXPECT_EQ(rows_with_key(conn, meta_key::kRepair1004), 1);
  EXPECT_EQ(**read_meta_value(conn, meta_key::kRepair1004), "1");
}

TEST(Meta, TextValuesReplaceEachOtherAndFallBackWhileAbsent) {
  TestDatabase db;
  auto& conn = db.conn();
  EXPECT_FALSE(read_meta_value(conn, meta_key::kTimeZone)->has_value());
  EXPECT_EQ(*read_meta_text_or(conn, meta_key::kTimeZone, meta_key::kDefaultTimeZone), "Europe/Madrid");
  ASSERT_TRUE(write_meta_value(conn, meta_key::kTimeZone, "Asia/Tokyo").ok());
  ASSERT_TRUE(write_meta_value(conn, meta_key::kTimeZone, "America/Lima").ok());
  EXPECT_EQ(*read_meta_text_or(conn, meta_key::kTimeZone, meta_key::kDefaultTimeZone), "America/Lima");
  EXPECT_EQ(rows_with_key(conn, meta_key::kTimeZone), 1);
  ASSERT_TRUE(delete_meta_key(conn, meta_key::kTimeZone).ok());
  EXPECT_FALSE(read_meta_value(conn, meta_key::kTimeZone)->has_value());
}

TEST(Meta, ASwitchIsOnOnlyForTheExactTextOne) {
  TestDatabase db;
  auto& conn = db.conn();
  EXPECT_FALSE(*read_meta_switch(conn, meta_key::kWorkWeekends));
  // Near misses show that the text is neither trimmed nor read as a number: "01" and "1 " are both
  // off.
  for (const char* off : {"true", "yes", "01", "1 ", "0", ""}) {
    ASSERT_TRUE(write_meta_value(conn, meta_key::kWorkWeekends, off).ok());
    EXPECT_FALSE(*read_meta_switch(conn, meta_key::kWorkWeekends)) << off;
  }
  ASSERT_TRUE(write_meta_switch(conn, meta_key::kWorkWeekends, true).ok());
  EXPECT_EQ(**read_meta_value(conn, meta_key::kWorkWeekends), "1");
  EXPECT_TRUE(*read_meta_switch(conn, meta_key::kWorkWeekends));
  // Switching off stores "0" and keeps the row, so a switch must not be read with
  // meta_flag_is_set, which would still find the key.
  ASSERT_TRUE(write_meta_switch(conn, meta_key::kWorkWeekends, false).ok());
  EXPECT_EQ(**read_meta_value(conn, meta_key::kWorkWeekends), "0");
}

TEST(Meta, IntegersAreWholeDecimalNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // A leading plus or minus is accepted, but not alone or doubled. The largest and smallest 64-bit
  // values are read exactly, and one past the largest gives no value instead of being clamped or
  // wrapped.
  const Case cases[] = {
      {"840", 840},
      {"-5", -5},
      {"+12", 12},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"+-1", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_meta_integer(c.text), c.value) << c.text;

  TestDatabase db;
  auto& conn = db.conn();
  const std::string key = meta_key::asana_profile("1200");
  EXPECT_EQ(key, "asana_profile:1200");
  // An absent key is a success that holds no value, not a failure.
  EXPECT_FALSE(read_meta_integer(conn, key)->has_value());
  ASSERT_TRUE(write_meta_integer(conn, key, -1'700'000'000'000).ok());
  EXPECT_EQ(**read_meta_value(conn, key), "-1700000000000");
  EXPECT_EQ(**read_meta_integer(conn, key), -1'700'000'000'000);
}

TEST(Meta, ComposedKeysJoinTheirPartsWithColons) {
  // Instants enter a key as plain decimal milliseconds, with a minus sign before 1970.
  EXPECT_EQ(meta_key::flex("row-a", ZonedMs(1'772'668'800'000)), "flex:row-a:1772668800000");
  EXPECT_EQ(meta_key::day_started("row-a", ZonedMs(-86'400'000)), "day_started:row-a:-86400000");
  EXPECT_EQ(meta_key::unfit("t1", "2026-03-06T17:00:00.000Z"), "unfit:t1:2026-03-06T17:00:00.000Z");
  EXPECT_EQ(meta_key::deleted_assignee("assignee-2"), "deleted_assignee:assignee-2");
  EXPECT_EQ(meta_key::delta_template("row-x"), "delta_template:row-x");
  // The closing colon keeps the prefix of row-x from also matching the keys of a row named row-x2.
  EXPECT_EQ(meta_key::flex_row_prefix("row-x"), "flex:row-x:");
}

TEST(Meta, PrefixSearchesMatchTheExactPrefixOnly) {
  TestDatabase db;
  auto& conn = db.conn();
  // Ids may hold the characters that LIKE would read as wildcards, and LIKE ignores case.
  for (const char* key : {"flex:row_1:5", "flex:rowX1:6", "FLEX:row_1:7", "flex:row_1:8", "flex:row%:9", "flexible"}) {
    ASSERT_TRUE(set_meta_flag(conn, key).ok());
  }
  // Read as a LIKE pattern, this prefix would also find flex:rowX1:6, through the underscore, and
  // FLEX:row_1:7, through the ignored case.
  EXPECT_EQ(*meta_keys_with_prefix(conn, meta_key::flex_row_prefix("row_1")),
            (std::vector<std::string>{"flex:row_1:5", "flex:row_1:8"}));
  // Only flex:row%:9 holds a real percent sign there; as a wildcard it would match five of the six
  // keys.
  EXPECT_EQ(meta_keys_with_prefix(conn, "flex:row%")->size(), 1u);
  auto entries = meta_entries_with_prefix(conn, "flex:row_1:");
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0], (std::pair<std::string, std::string>("flex:row_1:5", "1")));
  ASSERT_TRUE(delete_meta_keys_with_prefix(conn, "flex:row_1:").ok());
  // The empty prefix matches every key: six were written and two deleted. The count of four also
  // relies on a new test database starting with no rows in this table.
  EXPECT_EQ(meta_keys_with_prefix(conn, "")->size(), 4u);
}

TEST(Meta, UpdatedAtIsTheRealUtcInstantWithMilliseconds) {
  TestDatabase db;
  auto& conn = db.conn();
  const UtcClock fixed = [] { return UtcMs(kFixedUtcMs); };
  ASSERT_TRUE(touch_updated_at(conn, fixed).ok());
  EXPECT_EQ(**read_meta_value(conn, meta_key::kUpdatedAt), "2026-03-05T14:25:01.007Z");
  // The clock given here would read as 1970, so the answer shows that a stored stamp wins over the
  // clock.
  EXPECT_EQ(*read_updated_at(conn, [] { return UtcMs(0); }), "2026-03-05T14:25:01.007Z");
  EXPECT_EQ(format_utc_stamp(UtcMs(0)), "1970-01-01T00:00:00.000Z");
  // One millisecond before 1970 must round down to the previous second, giving 59.999 and not a
  // negative fraction.
  EXPECT_EQ(format_utc_stamp(UtcMs(-1)), "1969-12-31T23:59:59.999Z");
}

TEST(Meta, AnAbsentUpdatedAtReadsAsNowWithoutBeingStoredAndAnEmptyOneStaysEmpty) {
  TestDatabase db;
  auto& conn = db.conn();
  std::int64_t now = kFixedUtcMs;
  // Each call moves the clock on by one millisecond, so the stamps ending in .007 and .008 show
  // that the first read stored nothing and that each read asks the clock once.
  const UtcClock ticking = [&now] { return UtcMs(now++); };
  EXPECT_EQ(*read_updated_at(conn, ticking), "2026-03-05T14:25:01.007Z");
  EXPECT_EQ(*read_updated_at(conn, ticking), "2026-03-05T14:25:01.008Z");
  EXPECT_EQ(rows_with_key(conn, meta_key::kUpdatedAt), 0);
  ASSERT_TRUE(write_meta_value(conn, meta_key::kUpdatedAt, "").ok());
  EXPECT_EQ(*read_updated_at(conn, ticking), "");
}

TEST(Meta, AnchorStartDefaultsWhileAbsentOrEmpty) {
  TestDatabase db;
  auto& conn = db.conn();
  EXPECT_EQ(*read_anchor_start(conn), "2026-01-06T00:00:00.000Z");
  // Unlike the updated-at stamp, an empty anchor start counts as absent and gives the default.
  ASSERT_TRUE(write_meta_value(conn, meta_key::kAnchorStart, "").ok());
  EXPECT_EQ(*read_anchor_start(conn), "2026-01-06T00:00:00.000Z");
  ASSERT_TRUE(write_meta_value(conn, meta_key::kAnchorStart, "2026-02-27T00:00:00.000Z").ok());
  EXPECT_EQ(*read_anchor_start(conn), "2026-02-27T00:00:00.000Z");
}

TEST(Meta, AValueThatIsNotTextIsAFailure) {
  TestDatabase db;
  auto& conn = db.conn();
  // The x'00' literal is a blob, which SQLite stores as it is even in a text column. The reader
  // must report it and not fall back to the default start.
  testing::must(conn, "INSERT INTO meta (key, value) VALUES ('anchor_start', x'00')");
  EXPECT_EQ(read_anchor_start(conn).error_text(), "Invalid column type Blob at index: 0, name: value");
}

TEST(Meta, FailuresOfTheTableAreReturned) {
  TestDatabase db;
  auto& conn = db.conn();
  testing::must(conn, "DROP TABLE meta");
  EXPECT_EQ(meta_flag_is_set(conn, "x").error_text(), "no such table: meta");
  EXPECT_EQ(touch_updated_at(conn).error_text(), "no such table: meta");
}

}  // namespace
}  // namespace tidemarrow::db
