/*
 * Pins the JSON form of a slot and its status, in both directions. Slots are read through
 * read_argument from an object or from a positional array, and written by write_json as an object
 * with a fixed key order. The error texts are compared word for word, so a change in wording or in
 * the order of checks shows up here. The last tests cover the stored status text and two small
 * rules of Slot itself.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "support/time_values.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {
namespace {

// Holds just the ten keys a slot cannot be read without. The status uses the alias "finished", so
// writing the slot back also shows that aliases turn into the main name, "done".
const char* kRequiredOnly =
    R"({"id":"s1","assigneeId":"a1","rowId":"row-a1","sortOrder":0,"status":"finished","title":"T",)"
    R"("description":"","durationMs":3600000,"startAt":"2026-01-06T09:00:00.000Z","endAt":"2026-01-06T10:00:00.000Z"})";

// Gives "ok" for a slot that reads, so that good and bad inputs can share one table. The text must
// be valid JSON, since the parser throws on anything else.
std::string read_error(const std::string& text) {
  auto r = json::read_argument<Slot>(nlohmann::json::parse(text));
  return r.ok() ? "ok" : r.error_text();
}

TEST(SlotJson, RequiredOnlyIsWrittenBackWithAllTwentyKeys) {
  auto slot = json::read_argument<Slot>(nlohmann::json::parse(kRequiredOnly));
  ASSERT_TRUE(slot.ok()) << slot.error_text();
  EXPECT_EQ(slot->status, SlotStatus::Done);
  EXPECT_EQ(slot->missed, 0);
  EXPECT_FALSE(slot->locked);
  std::string out;
  write_json(out, *slot);
  // The comparison is on the whole text, so it fixes the order of the keys as well as the defaults
  // of the ten optional ones.
  EXPECT_EQ(out,
            R"({"id":"s1","assigneeId":"a1","rowId":"row-a1","sortOrder":0,"status":"done","title":"T",)"
            R"("description":"","durationMs":3600000,"startAt":"2026-01-06T09:00:00.000Z",)"
            R"("endAt":"2026-01-06T10:00:00.000Z","asanaGid":"","deadlineAt":"","asanaPath":"","locked":false,)"
            R"("asanaDue":"","partOf":"","delta":"","estimate":false,"missed":0,"duePrev":""})");
}

TEST(SlotJson, FullSlotRoundTripsThroughBothForms) {
  // The values are given by position and fill all twenty fields, so adding or reordering a member
  // of Slot means changing this line too. The length agrees with the times: 900000 ms is the
  // quarter hour from 12:00 to 12:15.
  Slot s{"s2", "a1", "row-a1", 3, SlotStatus::Blocked, "Offline", "<p>x</p>", Duration(900000),
         testing::zoned("2026-01-06T12:00:00.000Z"), testing::zoned("2026-01-06T12:15:00.000Z"), "123",
         testing::due("2026-01-09T17:00:00.000Z"), "P / T", true, "2026-01-09", "s1", "lunch", true, 2, "2026-01-08"};
  std::string out;
  write_json(out, s);
  auto back = json::read_argument<Slot>(nlohmann::json::parse(out));
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(*back, s);

  nlohmann::json as_array = nlohmann::json::array();
  // The array form goes by position, so the values must be taken in the order they were written. A
  // plain nlohmann::json object sorts its keys and would mix them up; ordered_json keeps them.
  const auto ordered = nlohmann::ordered_json::parse(out);
  for (const auto& item : ordered) as_array.push_back(nlohmann::json::parse(item.dump()));
  auto from_array = json::read_argument<Slot>(as_array);
  ASSERT_TRUE(from_array.ok()) << from_array.error_text();
  EXPECT_EQ(*from_array, s);
}

TEST(SlotJson, ReaderErrors) {
  // An array left open after the ten required values; each case adds its own ending. Closed at
  // once it reads, even with "x" and "y" as times, so unreadable times are not refused at this
  // stage. Eleven more values make 21, one over the limit.
  const std::string ten = R"(["s","a","r",0,"pending","t","d",0,"x","y")";
  struct Case {
    std::string json;
    const char* expected;
  };
  // With several faults the first in field order is named: the second case lacks both id and title
  // and reports id, the third lacks sortOrder and endAt and reports sortOrder. A wrong type, as in
  // the first case, is reported before absent keys are looked for.
  const Case cases[] = {
      {R"({"id":5,"assigneeId":5})", "invalid type: integer `5`, expected a string"},
      {R"({"assigneeId":"a","rowId":"r","sortOrder":0,"status":"done","description":"","durationMs":0,"startAt":"","endAt":""})",
       "missing field `id`"},
      {R"({"id":"s","assigneeId":"a","rowId":"r","status":"done","title":"","description":"","durationMs":0,"startAt":""})",
       "missing field `sortOrder`"},
      {R"(["x","y","z"])", "invalid length 3, expected struct Slot with 20 elements"},
      {R"(["s","a","r",0,"pending","t","d",0,"x"])", "invalid length 9, expected struct Slot with 20 elements"},
      {ten + "]", "ok"},
      {ten + R"(,"","","",false,"","","",false,0,"",1])", "invalid length 21, expected fewer elements in array"},
      {R"(["x"])", "invalid length 1, expected struct Slot with 20 elements"},
      {ten + R"(,"","","",false,"","","",false,null])", "invalid type: null, expected i64"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.json), c.expected) << c.json;
}

TEST(SlotJson, ListElementsMustBeRecords) {
  // An element may be an object or an array, but a bare string is neither, and the list itself has
  // to be an array.
  auto r = json::read_argument<std::vector<Slot>>(nlohmann::json::parse(R"(["x"])"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error_text(), "invalid type: string \"x\", expected struct Slot");
  auto m = json::read_argument<std::vector<Slot>>(nlohmann::json::parse(R"({})"));
  EXPECT_EQ(m.error_text(), "invalid type: map, expected a sequence");
}

TEST(SlotStatusJson, ReadsNamesAliasesAndTheMapForm) {
  const char* unknown_tail =
      ", expected one of `pending`, `return`, `started`, `done`, `finished`, `blocked`, `reserved`, "
      "`cancelled`, `missed`";
  struct Case {
    const char* json;
    // Empty when the input must be refused; only then is the error text compared.
    std::optional<SlotStatus> status;
    std::string error;
  };
  // Names are matched exactly: "cancelled" is an alias of missed, but "canceled" and "Done" are
  // unknown. The map form needs one key whose value is null, so an empty map and {"done":1} fail
  // with the same text.
  const Case cases[] = {
      {R"("pending")", SlotStatus::Pending, ""},
      {R"("return")", SlotStatus::Return, ""},
      {R"("finished")", SlotStatus::Done, ""},
      {R"("cancelled")", SlotStatus::Missed, ""},
      {R"({"done":null})", SlotStatus::Done, ""},
      {R"("Done")", std::nullopt, std::string("unknown variant `Done`") + unknown_tail},
      {R"("canceled")", std::nullopt, std::string("unknown variant `canceled`") + unknown_tail},
      {R"({})", std::nullopt, "invalid value: map, expected map with a single key"},
      {R"({"done":1})", std::nullopt, "invalid value: map, expected map with a single key"},
      {R"(3)", std::nullopt, "invalid type: integer `3`, expected string or map"},
  };
  for (const Case& c : cases) {
    auto r = json::read_argument<SlotStatus>(nlohmann::json::parse(c.json));
    if (c.status) {
      ASSERT_TRUE(r.ok()) << c.json << ": " << r.error_text();
      EXPECT_EQ(*r, *c.status) << c.json;
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error_text(), c.error) << c.json;
    }
  }
}

TEST(SlotStatusJson, StoredText) {
  EXPECT_EQ(slot_status_from_db("finished"), SlotStatus::Done);
  EXPECT_EQ(slot_status_from_db("cancelled"), SlotStatus::Missed);
  EXPECT_EQ(slot_status_from_db("reserved"), SlotStatus::Reserved);
  // The stored form knows the same aliases but gives no error text: an unknown name is just an
  // empty optional, which the caller has to check.
  for (const char* bad : {"canceled", "Done", ""}) EXPECT_EQ(slot_status_from_db(bad), std::nullopt) << bad;
  EXPECT_EQ(status_name(SlotStatus::Missed), "missed");
}

TEST(SlotJson, FixedWorkAndTaskIds) {
  Slot s;
  s.id = "p2";
  s.part_of = "p1";
  // A piece answers with the id in part_of, not with its own, so all pieces of a task share one
  // task id.
  EXPECT_EQ(s.task_id(), "p1");
  s.status = SlotStatus::Started;
  // Being started does not fix a slot. Either the lock or the done status is enough alone, which
  // is why the lock is taken off again before done is tried.
  EXPECT_FALSE(s.is_fixed());
  s.locked = true;
  EXPECT_TRUE(s.is_fixed());
  s.locked = false;
  s.status = SlotStatus::Done;
  EXPECT_TRUE(s.is_fixed());
  Slot copy = clone_slot(s);
  copy.title = "changed";
  EXPECT_EQ(s.title, "");
}

}  // namespace
}  // namespace tidemarrow
