/*
 * Pins the two ways team holidays are read from JSON, as a command argument and as stored text,
 * down to the exact wording of the refusals. Both helpers turn a result into one string, "ok" or
 * the error text, so the checks compare plain text. The argument path starts from parsed JSON and
 * reports no position, while the stored path reads raw text and names line and column.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow {
namespace {

// The parse throws on malformed JSON, so a case must be well-formed text and wrong only in its
// shape.
std::string arg_error(const char* text) {
  auto r = json::read_argument<TeamHolidays>(nlohmann::json::parse(text));
  return r.ok() ? "ok" : r.error_text();
}

std::string stored_error(const char* text) {
  auto r = deserialize_team_holidays(text);
  return r.ok() ? "ok" : r.error_text();
}

TEST(TeamHolidays, ArgumentReader) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // Any string passes as the mode here, since known modes are checked by validate_team_holidays. A
  // range that is too short and one that is too long fail with different texts, and 4294967296 is
  // 2^32, one more than a u32 holds.
  const Case cases[] = {
      {R"({"mode":"none","ranges":[],"workers":[]})", "ok"},
      {R"({"mode":"holiday","ranges":[[12,24,1,6]],"workers":["a"]})", "ok"},
      {R"({"mode":"none","ranges":[]})", "missing field `workers`"},
      {R"({})", "missing field `mode`"},
      {R"({"mode":"none","ranges":[[12,24,1]],"workers":[]})", "invalid length 3, expected a tuple of size 4"},
      {R"({"mode":"none","ranges":[[12,24,1,6,7]],"workers":[]})", "invalid length 5, expected fewer elements in array"},
      {R"({"mode":"none","ranges":[[12,-1,1,6]],"workers":[]})", "invalid value: integer `-1`, expected u32"},
      {R"({"mode":"none","ranges":[[12,4294967296,1,6]],"workers":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"mode":"none","ranges":[[12,1.0,1,6]],"workers":[]})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"mode":"none","ranges":[5],"workers":[]})", "invalid type: integer `5`, expected a tuple of size 4"},
      {R"({"mode":"none","ranges":{},"workers":[]})", "invalid type: map, expected a sequence"},
      {R"({"mode":null,"ranges":[],"workers":[]})", "invalid type: null, expected a string"},
      {R"(["none",[],[],1])", "invalid length 4, expected fewer elements in array"},
      {R"(["none",[]])", "invalid length 2, expected struct TeamHolidays with 3 elements"},
      {R"(1)", "invalid type: integer `1`, expected struct TeamHolidays"},
      // Arguments keep the later of two repeated keys.
      {R"({"mode":"x","mode":"none","ranges":[],"workers":[]})", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(arg_error(c.json), c.expected) << c.json;
}

TEST(TeamHolidays, StoredTextRoundTripsAndIsStrict) {
  // The workers are out of order on purpose: writing and reading must keep the order given, as
  // sorting is not done here.
  TeamHolidays h{"some", {{12, 24, 1, 6}, {8, 15, 8, 15}}, {"assignee-2", "assignee-1"}};
  std::string text = serialize_team_holidays(h);
  EXPECT_EQ(text, R"({"mode":"some","ranges":[[12,24,1,6],[8,15,8,15]],"workers":["assignee-2","assignee-1"]})");
  auto back = deserialize_team_holidays(text);
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(*back, h);
  EXPECT_EQ(serialize_team_holidays(TeamHolidays{}), R"({"mode":"","ranges":[],"workers":[]})");

  EXPECT_EQ(stored_error("{\"mode\":\"none\",\"ranges\":[],\"workers\":[]}\n"), "ok");
  // The object is 40 characters long, so the second one starts at column 41.
  EXPECT_EQ(stored_error(R"({"mode":"none","ranges":[],"workers":[]}{})"), "trailing characters at line 1 column 41");
  // Column 18 is the closing quote of the second "mode" key.
  EXPECT_EQ(stored_error(R"({"mode":"x","mode":"none","ranges":[],"workers":[]})"),
            "duplicate field `mode` at line 1 column 18");
  // Column 15 is the fourth element.
  EXPECT_EQ(stored_error(R"(["none",[],[],1])"), "trailing characters at line 1 column 15");
  EXPECT_EQ(stored_error(""), "EOF while parsing a value at line 1 column 0");
}

}  // namespace
}  // namespace tidemarrow
