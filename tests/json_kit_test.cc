// The shared reading and writing rules every record follows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "base/json/write.hh"

namespace tidemarrow::json {
namespace {

// A small record of every field kind, to exercise the rules apart from any
// real record.
struct Probe {
  std::string name;
  std::int64_t count = 0;
  bool flag = false;
  // May be absent or null in the object form, but the array form needs its place filled, if only
  // with null.
  std::optional<std::string> note;
  std::vector<std::string> tags;
};

// The order of these calls, not that of the struct's members, sets the places in the array form:
// name, count, note, flag, tags. So `["a",1,null,true,["t"]]` puts null in note and true in flag.
// Moving a call changes which arrays are accepted.
Status read_into(const Source& src, const Value& v, Probe& p) {
  RecordReader r(src, v, "Probe");
  r.required("name", p.name).required("count", p.count).optional("note", p.note).defaulted("flag", p.flag)
      .defaulted("tags", p.tags);
  return r.finish();
}

// The library parses the text first, so malformed JSON would throw here instead of giving an error
// text, and repeated keys are already merged when the reader sees the value.
std::string arg_error(const std::string& text) {
  auto r = read_argument<Probe>(nlohmann::json::parse(text));
  return r.ok() ? "ok" : r.error_text();
}

// Reads straight from the text, which is why these errors can name a line and column and a
// repeated key can be noticed.
std::string text_error(const std::string& text) {
  auto r = read_text<Probe>(text);
  return r.ok() ? "ok" : r.error_text();
}

TEST(JsonRead, ArgumentErrorsAndForms) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // A number written with a fraction or exponent is refused for count even when whole, as with
  // 3600000.0. 9223372036854775808 is one past the largest signed 64-bit integer, so its value is
  // at fault and not its type, while the negative of it just fits. In the array form only the
  // defaulted places at the end may be left off: three elements pass, two do not.
  const Case cases[] = {
      {R"({"name":"a","count":1})", "ok"},
      {R"({"name":"a","count":1,"extra":{"deep":[1,2]}})", "ok"},
      {R"({"count":1})", "missing field `name`"},
      {R"({})", "missing field `name`"},
      // A bad value is reported before a missing field, and keys go in byte order.
      {R"({"count":"x"})", "invalid type: string \"x\", expected i64"},
      {R"({"name":5,"count":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":null,"count":1})", "invalid type: null, expected a string"},
      {R"({"name":"a","count":3600000.0})", "invalid type: floating point `3600000.0`, expected i64"},
      {R"({"name":"a","count":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"name":"a","count":1e20})", "invalid type: floating point `1e20`, expected i64"},
      {R"({"name":"a","count":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"name":"a","count":-9223372036854775808})", "ok"},
      {R"({"name":"a","count":1,"flag":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"name":"a","count":1,"flag":null})", "invalid type: null, expected a boolean"},
      {R"({"name":"a","count":1,"note":null})", "ok"},
      {R"({"name":"a","count":1,"tags":{}})", "invalid type: map, expected a sequence"},
      {R"({"name":"a","count":1,"tags":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"q\"\\\n","count":"x"})", "invalid type: string \"x\", expected i64"},
      {R"({"name":["q\"\\\n"],"count":1})", "invalid type: sequence, expected a string"},
      {R"("text")", "invalid type: string \"text\", expected struct Probe"},
      {R"(7)", "invalid type: integer `7`, expected struct Probe"},
      // The array form.
      {R"(["a",1,null])", "ok"},
      {R"(["a",1,null,true,["t"]])", "ok"},
      {R"(["a",1])", "invalid length 2, expected struct Probe with 5 elements"},
      {R"([])", "invalid length 0, expected struct Probe with 5 elements"},
      {R"(["a",1,null,true,[],0])", "invalid length 6, expected fewer elements in array"},
      {R"(["a","b"])", "invalid type: string \"b\", expected i64"},
  };
  for (const Case& c : cases) EXPECT_EQ(arg_error(c.json), c.expected) << c.json;
}

TEST(JsonRead, ArgumentsKeepTheLastRepeatedKey) {
  // Here the second name wins; the same repetition read from text is refused as a duplicate field.
  auto r = read_argument<Probe>(nlohmann::json::parse(R"({"name":"a","count":1,"name":"b"})"));
  ASSERT_TRUE(r.ok()) << r.error_text();
  EXPECT_EQ(r->name, "b");
}

TEST(JsonRead, TextErrorsCarryTheirPosition) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Columns count from 1 and mostly name the last character read. In the duplicate case the second
  // `"name"` fills columns 13 to 18, so the error stands at its closing quotation mark. A sequence
  // given for count is refused before its bracket is consumed: column 20 is the colon, and the
  // bracket is at 21. A sixth array element is reported as trailing characters, unlike in the
  // argument form, which gives a length error.
  const Case cases[] = {
      {R"({"name":"a","count":1})", "ok"},
      {"  {\"name\":\"a\",\"count\":1}\n", "ok"},
      {R"({"name":"a","name":"b","count":1})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a"})", "missing field `count` at line 1 column 12"},
      {"{\"name\":\"a\",\n\"count\":\"x\"}", "invalid type: string \"x\", expected i64 at line 2 column 11"},
      {R"({"name":"a","count":[1]})", "invalid type: sequence, expected i64 at line 1 column 20"},
      {R"({"name":"a","count":1} {})", "trailing characters at line 1 column 24"},
      {R"(["a",1,null,true,[],9])", "trailing characters at line 1 column 21"},
      {R"(["a"])", "invalid length 1, expected struct Probe with 5 elements at line 1 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {R"({"name":"a",})", "trailing comma at line 1 column 13"},
      {R"([1,])", "trailing comma at line 1 column 4"},
      {R"({"name" "a"})", "expected `:` at line 1 column 9"},
      {R"({"name":"a" "count":1})", "expected `,` or `}` at line 1 column 13"},
      {R"({name:1})", "key must be a string at line 1 column 2"},
      {R"({"name":x})", "expected value at line 1 column 9"},
      {R"({"name":"a","count":01})", "invalid number at line 1 column 22"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error(c.text), c.expected) << c.text;
}

TEST(JsonRead, TextNestingLimit) {
  std::string ok_text = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_text(ok_text).ok());
  // One level more than the text above; reading stops at the 128th opening bracket, hence column
  // 128, before any closing one is reached.
  std::string deep = std::string(128, '[') + std::string(128, ']');
  auto r = parse_text(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error_text(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonRead, TextStringsAndNumbers) {
  auto v = parse_text(R"(["a\u00e9\ud83d\ude00\n", -0, 18446744073709551615, 18446744073709551616, 2.5e-3])");
  ASSERT_TRUE(v.ok()) << v.error_text();
  EXPECT_EQ(v->items[0].text, "a\xc3\xa9\xf0\x9f\x98\x80\n");
  // Integers keep the narrowest kind that holds them: -0 stays Int, 2^64 - 1 needs UInt, and one
  // more no longer fits and becomes Float.
  EXPECT_EQ(v->items[1].kind, Kind::Int);
  EXPECT_EQ(v->items[2].kind, Kind::UInt);
  EXPECT_EQ(v->items[3].kind, Kind::Float);
  EXPECT_DOUBLE_EQ(v->items[4].floating, 0.0025);
  // A raw control byte inside a string is refused, and so is a number too large for a double,
  // which does not turn into infinity.
  EXPECT_FALSE(parse_text("\"a\x01\"").ok());
  EXPECT_FALSE(parse_text("1e999").ok());
}

TEST(JsonRead, FloatsAreDescribedInShortestForm) {
  // Whole values keep a `.0` so that they cannot be mistaken for integers in an error text, except
  // in exponent form, where 1e20 has none.
  const std::pair<double, const char*> cases[] = {
      {3600000.0, "3600000.0"}, {1.5, "1.5"}, {1e20, "1e20"}, {-2.0, "-2.0"}, {1e-7, "1e-7"}, {0.1, "0.1"}};
  for (auto [d, text] : cases) EXPECT_EQ(format_float(d), text);
}

TEST(JsonWrite, CompactWithEscapes) {
  std::string out;
  ObjectWriter w(out);
  // The length is in bytes: the accented letter takes two of the 14.
  w.text("t", std::string("q\"b\\\b\t\n\f\r\x01\x1f\xc3\xa9/", 14))
      .integer("n", -5)
      .count("c", 18446744073709551615ull)
      .boolean("b", true)
      .optional_text("o", std::nullopt)
      .value("l", [](std::string& o) { append_string_array(o, {"x", ""}); })
      .close();
  EXPECT_EQ(out,
            R"({"t":"q\"b\\\b\t\n\f\r\u0001\u001f)"
            "\xc3\xa9"
            R"(/","n":-5,"c":18446744073709551615,"b":true,"o":null,"l":["x",""]})");
}

}  // namespace
}  // namespace tidemarrow::json
