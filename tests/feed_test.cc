/*
 * Pins the JSON text of feed items, so key names, key order and error wording are fixed here
 * letter by letter. Items are written out, read back and compared; a table of odd texts then
 * checks what the stored-text reader accepts or refuses, and at which column. Values handed in as
 * arguments go through a second reader, which treats repeated keys and surplus elements
 * differently. The last test has SQLite look into the written text.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "timeline/types/feed.hh"

namespace tidemarrow {
namespace {

// Filled to strain the writer: a time before 1970, quotes, a tab, a non-ASCII letter, empty
// deadlines and two further tasks.
UpdateItem arrival_item() {
  return UpdateItem{"7c0f5a7e-0000-4000-8000-000000000001",
                    "arrival",
                    ZonedMs(-1500),
                    "assignee-2",
                    "Bo \"B\" Ruiz",
                    {"slot-9", "First task", ""},
                    "",
                    {{"slot-3", "Second\ttask", "2026-02-01T17:00:00.000Z"}, {"slot-1", "Third \u00e9", ""}},
                    true};
}

TEST(FeedJson, WritesEveryKeyInOrderIncludingEmptyOnes) {
  UpdateItem deadline{"u1", "deadline", ZonedMs(1767225600000), "assignee-1", "Ana",
                      {"slot-1", "T", "2026-01-09T17:00:00.000Z"},
                      "2026-01-10T12:00:00.000Z", {}, false};
  EXPECT_EQ(serialize_update_item(deadline),
            R"({"id":"u1","kind":"deadline","createdAt":1767225600000,"assigneeId":"assignee-1","assigneeName":"Ana",)"
            R"("task":{"slotId":"slot-1","title":"T","deadlineAt":"2026-01-09T17:00:00.000Z"},)"
            R"("dueAt":"2026-01-10T12:00:00.000Z","others":[],"read":false})");
  EXPECT_EQ(serialize_update_item(UpdateItem{}),
            R"({"id":"","kind":"","createdAt":0,"assigneeId":"","assigneeName":"",)"
            R"("task":{"slotId":"","title":"","deadlineAt":""},"dueAt":"","others":[],"read":false})");
  EXPECT_EQ(serialize_update_item(arrival_item()),
            R"({"id":"7c0f5a7e-0000-4000-8000-000000000001","kind":"arrival","createdAt":-1500,)"
            R"("assigneeId":"assignee-2","assigneeName":"Bo \"B\" Ruiz",)"
            R"("task":{"slotId":"slot-9","title":"First task","deadlineAt":""},"dueAt":"",)"
            R"("others":[{"slotId":"slot-3","title":"Second\ttask","deadlineAt":"2026-02-01T17:00:00.000Z"},)"
            "{\"slotId\":\"slot-1\",\"title\":\"Third \u00e9\",\"deadlineAt\":\"\"}],\"read\":true}");
  EXPECT_EQ(serialize_update_ref(UpdateRef{"s", "t", ""}), R"({"slotId":"s","title":"t","deadlineAt":""})");
}

TEST(FeedJson, WrittenItemsReadBackEqual) {
  // INT64_MIN is the lowest time the field can hold; it must not lose digits on the way through
  // text.
  const UpdateItem items[] = {arrival_item(), UpdateItem{},
                              UpdateItem{"u", "deadline", ZonedMs(INT64_MIN), "a", "", {"s", "", "d"}, "x", {}, false}};
  for (const UpdateItem& item : items) {
    auto back = deserialize_update_item(serialize_update_item(item));
    ASSERT_TRUE(back.ok()) << back.error_text();
    EXPECT_EQ(*back, item);
  }
  UpdateRef ref{"slot-3", "line\nbreak \\ slash", "2026-02-01T17:00:00.000Z"};
  auto back = deserialize_update_ref(serialize_update_ref(ref));
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(*back, ref);
}

std::string stored_error(const std::string& text) {
  auto r = deserialize_update_item(text);
  return r.ok() ? "ok" : r.error_text();
}

// kHead ends in a comma and neither part closes the object, so a case can slip further keys in
// before the last brace. kTask leaves out deadlineAt, which is optional.
const std::string kTask = R"("task":{"slotId":"s","title":"t"})";
const std::string kHead = R"({"id":"u","kind":"deadline","createdAt":5,"assigneeId":"a","assigneeName":"A",)";

TEST(FeedJson, StoredTextReader) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Columns count characters up to where reading stopped. kHead has 78 and kTask 33, so with the
  // closing brace the object ends at 112 and a stray x is reported at 113. A repeated key is
  // refused at that key: 78 plus the six of "kind" with its quotes gives 84. Unknown keys are
  // passed over, nested values included, but null is not taken for a left-out field. Changing
  // kHead or kTask shifts these numbers.
  const Case cases[] = {
      {kHead + kTask + "}", "ok"},
      {" \n\t" + kHead + kTask + "}\r\n ", "ok"},
      {kHead + kTask + R"(,"future":{"deep":[1,{"x":null}]}})", "ok"},
      {R"({"id":"u","kind":"deadline","createdAt":5,"assigneeId":"a",)" + kTask + "}",
       "missing field `assigneeName` at line 1 column 93"},
      {kHead + R"("task":{"slotId":"s"}})", "missing field `title` at line 1 column 99"},
      {kHead + R"("kind":"arrival",)" + kTask + "}", "duplicate field `kind` at line 1 column 84"},
      {R"({"id":"u","kind":"deadline","createdAt":5.0,"assigneeId":"a","assigneeName":"A",)" + kTask + "}",
       "invalid type: floating point `5.0`, expected i64 at line 1 column 43"},
      {kHead + kTask + R"(,"dueAt":null})", "invalid type: null, expected a string at line 1 column 124"},
      {kHead + kTask + R"(,"others":{}})", "invalid type: map, expected a sequence at line 1 column 121"},
      {kHead + kTask + R"(,"others":["s"]})",
       "invalid type: string \"s\", expected struct UpdateRef at line 1 column 125"},
      {kHead + kTask + R"(,"read":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 124"},
      {kHead + kTask + "}x", "trailing characters at line 1 column 113"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"5", "invalid type: integer `5`, expected struct UpdateItem at line 1 column 1"},
      // The array form: the six required fields, then defaulted ones may be left off.
      {R"(["u","arrival",1,"a","A",["s","t"]])", "ok"},
      {R"(["u","arrival",1,"a","A",["s","t","d"],"",[["s2","t2"]],true])", "ok"},
      {R"(["u","arrival",1,"a","A"])", "invalid length 5, expected struct UpdateItem with 9 elements at line 1 column 25"},
      {R"(["u","arrival",1,"a","A",["s"]])",
       "invalid length 1, expected struct UpdateRef with 3 elements at line 1 column 30"},
      {R"(["u","arrival",1,"a","A",["s","t"],"",[],false,1])", "trailing characters at line 1 column 48"},
      {R"(["u","arrival",1,"a","A",["s","t"],"",[],false,])", "trailing comma at line 1 column 48"},
  };
  for (const Case& c : cases) EXPECT_EQ(stored_error(c.text), c.expected) << c.text;
}

TEST(FeedJson, LeftOutDefaultsTakeEmptyValues) {
  auto item = deserialize_update_item(kHead + kTask + "}");
  ASSERT_TRUE(item.ok()) << item.error_text();
  EXPECT_EQ(item->due_at, "");
  EXPECT_TRUE(item->others.empty());
  EXPECT_FALSE(item->read);
  // The default also reaches inside the task: its missing deadlineAt becomes empty.
  EXPECT_EQ(item->task, (UpdateRef{"s", "t", ""}));
  EXPECT_EQ(item->created_at.ms(), 5);
}

TEST(FeedJson, ArgumentValuesUseArgumentRules) {
  // Arguments keep the last of repeated keys and refuse surplus elements by length.
  auto dup = json::read_argument<UpdateRef>(nlohmann::json::parse(R"({"slotId":"x","slotId":"s","title":"t"})"));
  ASSERT_TRUE(dup.ok()) << dup.error_text();
  // The parser has already dropped the first slotId, so the reader sees no repeat; stored text
  // with a repeated key is an error instead.
  EXPECT_EQ(dup->slot_id, "s");
  auto surplus = json::read_argument<UpdateRef>(nlohmann::json::parse(R"(["s","t","d",1])"));
  // Four elements meet three fields. For a stored item with a surplus element the error is
  // "trailing characters" instead.
  EXPECT_EQ(surplus.error_text(), "invalid length 4, expected fewer elements in array");
}

// The feed finds an existing deadline item by looking into the stored text
// with SQLite's JSON functions.
TEST(FeedJson, StoredTextIsReadableBySqliteJsonExtract) {
  UpdateItem item = arrival_item();
  item.task.deadline_at = "2026-01-09T17:00:00.000Z";
  const std::string payload = serialize_update_item(item);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT json_extract(?1, '$.task.slotId'), json_extract(?1, '$.task.deadlineAt'), "
                               "json_extract(?1, '$.others[1].title'), json_valid(?1)",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  // One binding serves the four uses of ?1. The length is passed in bytes, and SQLITE_TRANSIENT
  // has SQLite make its own copy.
  sqlite3_bind_text(stmt, 1, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // These pointers belong to the statement and end with it, so the comparisons come before the
  // finalize.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "slot-9");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "2026-01-09T17:00:00.000Z");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)), "Third \u00e9");
  EXPECT_EQ(sqlite3_column_int(stmt, 3), 1);
  // sqlite3_close refuses while a statement is still open, so this goes first.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
}  // namespace tidemarrow
