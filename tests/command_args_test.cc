/*
 * Pins down how command arguments are read from JSON, including the exact error texts. A struct
 * can arrive as an object with named fields or as an array with its fields by position, and the
 * two forms treat left-out fields differently. Each case parses a literal and passes it to
 * read_argument, then compares either the value or the message.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "timeline/types/command_args.hh"
#include "support/time_values.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow {
namespace {

// Gives "ok" for an argument that reads, so one accepted by mistake shows up as a plain text
// mismatch.
template <class T>
std::string error_of(const char* text) {
  auto r = json::read_argument<T>(nlohmann::json::parse(text));
  return r.ok() ? "ok" : r.error_text();
}

// Unknown keys are ignored, and null means the same as leaving the field out. An empty title is a
// value, though, and must not turn into an absent one.
TEST(UpdateSlotPatch, ObjectForm) {
  auto empty = json::read_argument<UpdateSlotPatch>(nlohmann::json::parse(R"({"zzz":1})"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, UpdateSlotPatch{});

  auto nulls = json::read_argument<UpdateSlotPatch>(nlohmann::json::parse(R"({"status":null,"title":null})"));
  ASSERT_TRUE(nulls.ok());
  EXPECT_EQ(*nulls, UpdateSlotPatch{});

  auto p = json::read_argument<UpdateSlotPatch>(
      nlohmann::json::parse(R"({"title":"","durationMs":3600000,"status":"done","edge":"left","byAdmin":true})"));
  ASSERT_TRUE(p.ok()) << p.error_text();
  EXPECT_EQ(p->title, std::optional<std::string>(""));
  EXPECT_EQ(p->duration_ms, Duration(3600000));
  EXPECT_EQ(p->status, SlotStatus::Done);
  EXPECT_EQ(p->edge, "left");
  EXPECT_EQ(p->by_admin, true);

  // Numbers and booleans are not converted: a float is refused even when it is whole, and neither
  // 1 nor "true" passes for a boolean.
  EXPECT_EQ(error_of<UpdateSlotPatch>(R"({"durationMs":3600000.0})"),
            "invalid type: floating point `3600000.0`, expected i64");
  EXPECT_EQ(error_of<UpdateSlotPatch>(R"({"locked":"true"})"), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(error_of<UpdateSlotPatch>(R"({"locked":1})"), "invalid type: integer `1`, expected a boolean");
}

// By position, a field that may not be left off needs at least a null. The length in the message
// is the index of the first such field missing, not always the array's size: both 12 and 13
// elements report 13, the index of `nowMs`.
TEST(UpdateSlotPatch, ArrayFormLengths) {
  const char* expected = "invalid length 13, expected struct UpdateSlotPatch with 17 elements";
  EXPECT_EQ(error_of<UpdateSlotPatch>("[null,null,null,null,null,null,null,null,null,null,null,null,null]"), expected);
  // Twelve elements: `estimated` may be left off, so the first missing one is `nowMs`.
  EXPECT_EQ(error_of<UpdateSlotPatch>("[null,null,null,null,null,null,null,null,null,null,null,null]"), expected);
  EXPECT_EQ(error_of<UpdateSlotPatch>("[]"), "invalid length 0, expected struct UpdateSlotPatch with 17 elements");

  // Fourteen elements are the shortest array that reads: `estimated` at index 12, `nowMs` at 13,
  // and the three after them left off.
  auto fourteen =
      json::read_argument<UpdateSlotPatch>(nlohmann::json::parse("[null,null,null,null,null,null,null,null,null,null,null,null,true,5]"));
  ASSERT_TRUE(fourteen.ok()) << fourteen.error_text();
  EXPECT_EQ(fourteen->now_ms, ZonedMs(5));
  EXPECT_EQ(fourteen->estimated, true);
  EXPECT_FALSE(fourteen->edge.has_value());
  EXPECT_FALSE(fourteen->by_admin.has_value());
  // One element too many gets a different message, this time with the array's real length.
  EXPECT_EQ(error_of<UpdateSlotPatch>(
                "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]"),
            "invalid length 18, expected fewer elements in array");
}

TEST(RestoreSlotUpdate, RequiredFieldsInOrder) {
  EXPECT_EQ(error_of<RestoreSlotUpdate>(R"({"id":"a","startAt":"s","durationMs":1,"sortOrder":0})"),
            "missing field `endAt`");
  // Both `startAt` and `sortOrder` are missing here; the one declared first is reported.
  EXPECT_EQ(error_of<RestoreSlotUpdate>(R"({"id":"a","endAt":"e","durationMs":1})"), "missing field `startAt`");
  // For a required field null is a wrong type, not a missing field.
  EXPECT_EQ(error_of<RestoreSlotUpdate>(R"({"id":"a","startAt":"s","endAt":"e","durationMs":null,"sortOrder":0})"),
            "invalid type: null, expected i64");
  EXPECT_EQ(error_of<RestoreSlotUpdate>(R"(["a","s","e",1])"),
            "invalid length 4, expected struct RestoreSlotUpdate with 5 elements");
  // Times that do not read are kept as such, for the command to refuse.
  auto ok = json::read_argument<RestoreSlotUpdate>(nlohmann::json::parse(R"(["a","s","e",1,2])"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, (RestoreSlotUpdate{"a", kUnreadableTime, kUnreadableTime, Duration(1), 2}));
  // The second time has no milliseconds and still reads as the same instant as the one written
  // with .000.
  auto timed = json::read_argument<RestoreSlotUpdate>(
      nlohmann::json::parse(R"(["a","2026-03-03T09:00:00.000Z","2026-03-03T10:00:00Z",1,2])"));
  ASSERT_TRUE(timed.ok());
  EXPECT_EQ(*timed, (RestoreSlotUpdate{"a", testing::zoned("2026-03-03T09:00:00.000Z"),
                                       testing::zoned("2026-03-03T10:00:00.000Z"), Duration(1), 2}));
}

TEST(CreateSlotPartial, OptionalFields) {
  auto nulls = json::read_argument<CreateSlotPartial>(nlohmann::json::parse(R"({"durationMs":null})"));
  ASSERT_TRUE(nulls.ok());
  EXPECT_FALSE(nulls->duration_ms.has_value());
  // Every field may be absent in the object form, but an array must have all four places filled,
  // with null for those not given. Unlike the patch above, it has no tail that can be left off.
  EXPECT_EQ(error_of<CreateSlotPartial>(R"(["done","T"])"),
            "invalid length 2, expected struct CreateSlotPartial with 4 elements");
  auto four = json::read_argument<CreateSlotPartial>(nlohmann::json::parse(R"(["done","T",null,null])"));
  ASSERT_TRUE(four.ok());
  EXPECT_EQ(four->status, SlotStatus::Done);
  EXPECT_EQ(four->title, "T");
  EXPECT_FALSE(four->description.has_value());
}

// Each element of a list picks its own form, so objects and arrays can be mixed. In the array form
// the gid comes first and the name second.
TEST(PickedPerson, MixedFormsInAList) {
  auto people = json::read_argument<std::vector<PickedPerson>>(
      nlohmann::json::parse(R"([{"gid":"1","name":"Ann","x":true},["2","Bo"]])"));
  ASSERT_TRUE(people.ok()) << people.error_text();
  ASSERT_EQ(people->size(), 2u);
  EXPECT_EQ((*people)[0], (PickedPerson{"1", "Ann"}));
  EXPECT_EQ((*people)[1], (PickedPerson{"2", "Bo"}));
  EXPECT_EQ(error_of<PickedPerson>(R"({"name":"x"})"), "missing field `gid`");
}

}  // namespace
}  // namespace tidemarrow
