// JSON from outside is parsed with its nesting limited, so no walk over the
// value can run out of stack however deep the text goes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/bounded_parse.hh"
#include "base/json/read.hh"

namespace tidemarrow::json {
namespace {

std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonBoundedParse, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    bool within;
  };
  const std::vector<Case> cases = {
      {arrays(127), true},
      {arrays(128), false},
      {arrays(129), false},
      {std::string(127, '{') + std::string(127, '}'), true},
      {std::string(64, '[') + std::string(64, '{'), false},  // unclosed counts as it opens
      {R"({"a":[1,{"b":[]}],"c":{}})", true},
      // Brackets inside strings, also after escaped quotation marks, are text.
      {R"(")" + std::string(500, '[') + R"(")", true},
      {R"(["\"[[[[", "\\"])" + arrays(126), true},
      {R"(["\"", )" + arrays(127) + "]", false},
      // Closing more than opened never makes room for more.
      {"]]]]" + arrays(128), false},
  };
  for (const Case& c : cases) EXPECT_EQ(nesting_within_limit(c.text), c.within) << c.text.substr(0, 40);
}

TEST(JsonBoundedParse, TheLimitIsTheStoredTextReadersLimit) {
  for (int depth : {126, 127, 128, 129}) {
    const std::string text = arrays(depth);
    EXPECT_EQ(parse_bounded_json(text).ok(), parse_text(text).ok()) << depth;
  }
}

TEST(JsonBoundedParse, DeepTextIsRefusedWithoutBuildingTheTree) {
  for (int depth : {128, 22'000, 200'000}) {
    const BoundedJson parsed = parse_bounded_json(R"({"id":7,"login":)" + arrays(depth) + "}");
    EXPECT_EQ(parsed.fault, JsonFault::TooDeep) << depth;
    // The shallow part is kept: an envelope's id can still be answered.
    EXPECT_EQ(parsed.value.value("id", 0), 7) << depth;
  }
  EXPECT_EQ(parse_bounded_json(arrays(100'000).substr(0, 150'000)).fault, JsonFault::TooDeep);
}

TEST(JsonBoundedParse, NotJsonIsToldApartFromTooDeep) {
  EXPECT_EQ(parse_bounded_json("{\"a\":").fault, JsonFault::NotJson);
  EXPECT_EQ(parse_bounded_json("[1] [2]").fault, JsonFault::NotJson);
  EXPECT_EQ(parse_bounded_json(" {\"a\":[1,2]} ").value, nlohmann::json({{"a", {1, 2}}}));
}

TEST(JsonBoundedParse, AnEnvelopeGivesItsContentTheRoomOfABody) {
  const std::string body = "{\"x\":" + arrays(126) + "}";  // 127 levels
  ASSERT_TRUE(parse_bounded_json(body).ok());
  const std::string message = R"({"id":1,"args":)" + body + "}";
  EXPECT_FALSE(parse_bounded_json(message).ok());
  EXPECT_TRUE(parse_bounded_json(message, kNestingLimit + 1).ok());
  const std::string deeper = "{\"x\":" + arrays(127) + "}";
  EXPECT_FALSE(parse_bounded_json(R"({"id":1,"args":)" + deeper + "}", kNestingLimit + 1).ok());
}

TEST(JsonBoundedParse, EveryWalkOverTheDeepestAcceptedValueIsSafe) {
  const BoundedJson parsed = parse_bounded_json("{\"login\":" + arrays(126) + "}");
  ASSERT_TRUE(parsed.ok());
  // Conversion for the record readers, a copy, writing out, freeing.
  const Value converted = from_argument(parsed.value);
  EXPECT_EQ(converted.kind, Kind::Object);
  const Result<std::string> as_text = read_argument<std::string>(parsed.value["login"]);
  EXPECT_FALSE(as_text.ok());
  nlohmann::json copy = parsed.value;
  EXPECT_EQ(copy, parsed.value);
  EXPECT_EQ(copy.dump(), "{\"login\":" + arrays(126) + "}");
  Value converted_copy = converted;
  converted_copy = Value();
}

}  // namespace
}  // namespace tidemarrow::json
