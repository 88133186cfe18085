/*
 * Pins the exact JSON behaviour of the records that cross the program's edges: which texts the
 * readers take, the precise message and column for those they refuse, and the bytes the writers
 * produce. Reader cases go through text_error, which folds a result into one string so that
 * successes and failures can share a table. Writer cases compare whole strings, so key order and
 * spacing count. StoredUser is tested in both directions, with nlohmann::ordered_json as the
 * independent reference for its indented layout.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow {
namespace {

template <class T>
std::string text_error(const std::string& text) {
  auto r = json::read_text<T>(text);
  return r.ok() ? "ok" : r.error_text();
}

struct Case {
  std::string text;
  std::string expected;
};

TEST(AsanaWireReaders, ErrorsAndForms) {
  // Columns count from 1. A missing field is reported at the closing brace (17 here), a wrong type
  // at the last character of the value (the end of null, 14), and a spare array element where it
  // begins (6, just after the comma at 5).
  const Case next_page[] = {
      {R"({"offset":"eyJ0","path":"/users?offset=eyJ0","uri":"https://x"})", "ok"},
      {R"(["eyJ0"])", "ok"},
      {R"({"path":"/users"})", "missing field `offset` at line 1 column 17"},
      {R"({"offset":null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"([])", "invalid length 0, expected struct NextPage with 1 element at line 1 column 2"},
      {R"(["a","b"])", "trailing characters at line 1 column 6"},
      {R"("a")", "invalid type: string \"a\", expected struct NextPage at line 1 column 3"},
  };
  for (const Case& c : next_page) EXPECT_EQ(text_error<NextPage>(c.text), c.expected) << c.text;

  // In object form either field may be left out, but the array form needs both positions, with
  // null standing for an absent value. The duplicate is reported at column 16, the end of the
  // second key, before its value is read.
  const Case creator[] = {
      {R"({"gid":"1","name":"N","resource_type":"user"})", "ok"},
      {R"({"name":"N"})", "ok"},
      {R"([null,"N"])", "ok"},
      {R"({"gid":"1","gid":"2"})", "duplicate field `gid` at line 1 column 16"},
      {R"(["1"])", "invalid length 1, expected struct WireCreator with 2 elements at line 1 column 5"},
      {R"({"gid":1})", "invalid type: integer `1`, expected a string at line 1 column 8"},
  };
  for (const Case& c : creator) EXPECT_EQ(text_error<WireCreator>(c.text), c.expected) << c.text;

  // A key the record does not have is skipped together with its whole nested value, so gid may
  // hold an object here.
  const Case name[] = {
      {R"([null])", "ok"},
      {R"([])", "invalid length 0, expected struct WireName with 1 element at line 1 column 2"},
      {R"({"name":"P","gid":{"nested":[true]}})", "ok"},
  };
  for (const Case& c : name) EXPECT_EQ(text_error<WireName>(c.text), c.expected) << c.text;

  // Elements of the gid listing are records, not optional ones.
  EXPECT_EQ(text_error<std::vector<WireCreator>>(R"([{"gid":"1"},null])"),
            "invalid type: null, expected struct WireCreator at line 1 column 17");
}

TEST(AsanaWireReaders, OptionalFieldsLeftOutOrNullAreAbsent) {
  EXPECT_EQ(*json::read_text<NextPage>(R"({"offset":"o","x":1})"), NextPage{"o"});
  // Only the 128x128 size is kept, so a photo with other sizes alone equals an empty record.
  EXPECT_EQ(*json::read_text<WirePhoto>(R"({"image_60x60":"u60","image_1024x1024":"u1024"})"), WirePhoto{});
  EXPECT_EQ(*json::read_text<WirePhoto>(R"({"image_128x128":null})"), WirePhoto{});
  EXPECT_EQ(*json::read_text<WirePhoto>(R"({"image_128x128":"u128"})"), WirePhoto{"u128"});
  EXPECT_EQ(*json::read_text<WireName>(R"([null])"), WireName{});
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*json::read_text<WireCreator>(R"({"name":"N"})"), (WireCreator{std::nullopt, "N"}));
  // An empty text is a value, distinct from an absent one.
  EXPECT_EQ(*json::read_text<WireName>(R"({"name":""})"), WireName{""});
}

template <class T>
std::string written(const T& record) {
  std::string out;
  write_json(out, record);
  return out;
}

TEST(EdgeWriters, CompactWithEveryKeyInOrder) {
  EXPECT_EQ(written(AsanaWorkspace{"1", "Acme"}), R"({"gid":"1","name":"Acme"})");
  EXPECT_EQ(written(AsanaUser{"2", "Ana", "", ""}), R"({"gid":"2","name":"Ana","email":"","photoUrl":""})");
  // The total is 2^64 - 1, the largest unsigned 64-bit value, which a detour through a signed or
  // floating-point number would spoil.
  EXPECT_EQ(written(ImportProgress{3, 18446744073709551615u, "Reading \"Ana\""}),
            R"({"done":3,"total":18446744073709551615,"label":"Reading \"Ana\""})");
  EXPECT_EQ(written(ImportSummary{2, 14, 5, 1}),
            R"({"people":2,"tasks":14,"comments":5,"skippedWithoutDueDate":1})");
  EXPECT_EQ(written(SessionUser{"ana", "Ana R", "assignee-1", "/avatars/a.png", true}),
            R"({"login":"ana","displayName":"Ana R","assigneeId":"assignee-1","avatarUrl":"/avatars/a.png",)"
            R"("showHours":true})");
}

// The values hold a non-ASCII letter, quotes, a line feed, a backslash and a control character, so
// the tests below cover string escaping too.
const StoredUser kUser{"ana\u00e9",  "Ana \"R\"\n", "assignee-1", "", "3f2b6a8e-1c1d-4e55-9a66-0c1f0c2d9b11",
                       "ab\\cd\x01", true};

nlohmann::ordered_json user_tree(const StoredUser& u) {
  // Insertion order is kept by ordered_json; the plain json type would sort the keys and its dump
  // could not match.
  nlohmann::ordered_json j;
  j["login"] = u.login;
  j["displayName"] = u.display_name;
  j["assigneeId"] = u.assignee_id;
  j["avatarUrl"] = u.avatar_url;
  j["salt"] = u.salt;
  j["hash"] = u.hash;
  j["showHours"] = u.show_hours;
  return j;
}

TEST(StoredUserJson, IndentedFormMatchesAStandardPrettyPrinter) {
  std::string alone;
  write_json_indented(alone, kUser, 0);
  EXPECT_EQ(alone, user_tree(kUser).dump(2));

  // Nested as the accounts file holds it: {"users": [ user, user ], "session": null}.
  StoredUser second = kUser;
  second.login = "bo";
  second.show_hours = false;
  std::string file = "{\n  \"users\": [\n    ";
  // The last argument counts nesting levels of two spaces: 2 puts the fields at six spaces and the
  // closing brace at four. The opening brace is not indented by the writer, so the text before it
  // must end in four spaces.
  write_json_indented(file, kUser, 2);
  file += ",\n    ";
  write_json_indented(file, second, 2);
  file += "\n  ],\n  \"session\": null\n}";
  nlohmann::ordered_json tree;
  tree["users"] = nlohmann::ordered_json::array({user_tree(kUser), user_tree(second)});
  tree["session"] = nullptr;
  EXPECT_EQ(file, tree.dump(2));
}

TEST(StoredUserJson, ReaderTakesBackTheIndentedForm) {
  std::string text;
  write_json_indented(text, kUser, 0);
  auto back = json::read_text<StoredUser>(text);
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(*back, kUser);

  // These fields take 72 characters, 73 with the opening brace. The hash brings that to 84, and a
  // null showHours then ends at column 101, as the second case expects.
  const std::string six = R"("login":"a","displayName":"A","assigneeId":"x","avatarUrl":"","salt":"s")";
  // The last field may be left out in both forms: six array elements are enough, although the
  // error for five speaks of seven.
  const Case cases[] = {
      {"{" + six + R"(,"hash":"h"})", "ok"},
      {"{" + six + R"(,"hash":"h","showHours":null})", "invalid type: null, expected a boolean at line 1 column 101"},
      {"{" + six + R"(,"hash":null})", "invalid type: null, expected a string at line 1 column 85"},
      {R"({"login":"a","displayName":"A","assigneeId":"x","avatarUrl":"","hash":"h"})",
       "missing field `salt` at line 1 column 74"},
      {R"(["a","A","x","","s","h"])", "ok"},
      {R"(["a","A","x","","s"])", "invalid length 5, expected struct StoredUser with 7 elements at line 1 column 20"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<StoredUser>(c.text), c.expected) << c.text;
  EXPECT_FALSE(json::read_text<StoredUser>("{" + six + R"(,"hash":"h"})")->show_hours);
}

}  // namespace
}  // namespace tidemarrow
