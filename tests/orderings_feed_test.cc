/*
 * Checks the sort orders for four small records: briefs, triples, start and id pairs, and pointers
 * to texts. Each order compares one field after another, numbers as signed values and texts by
 * their bytes. The inputs are shuffled so that each field has to decide at least once. Since
 * briefs are compared over all their fields, the order they arrive in leaves no trace in the
 * result.
 */
#include "timeline/math/orderings/orderings_feed.hh"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/time_text.hh"

namespace tidemarrow {
namespace {

// Starts from text; a text that is not a time starts at 0, as the engine
// counted such a start when records held text.
ZonedMs start_of(std::string_view text) { return read_zoned_text(text).value_or(ZonedMs(0)); }
// The braces fill the record by position, so the arguments must keep the order of its members: id,
// start, length, day part.
SlotBrief brief(std::string id, std::string_view start, std::int64_t length, std::string delta) {
  return {std::move(id), start_of(start), Duration(length), std::move(delta)};
}
SlotTriple triple(std::string id, std::string_view start, std::int64_t length) {
  return {std::move(id), start_of(start), Duration(length)};
}
TaskStartPair pair(std::int64_t start, std::string task_id) { return {ZonedMs(start), std::move(task_id)}; }

// "B" comes first despite its later start, because the id decides before the start. An empty start
// text counts as 0 and so precedes 2026. Lengths compare as numbers: 900'000 before 3'600'000,
// which text order would turn round. The day part settles what is left, with the empty one first.
TEST(SlotBriefs, IdThenStartTextThenLengthThenKind) {
  std::vector<SlotBrief> briefs = {
      brief("a", "2026-01-06T00:00:00.000Z", 3'600'000, ""),
      brief("a", "2026-01-06T00:00:00.000Z", 900'000, "morning"),
      brief("a", "2026-01-06T00:00:00.000Z", 900'000, "lunch"),
      brief("a", "2026-01-06T00:00:00.000Z", 900'000, ""),
      brief("a", "2026-01-06T00:00:00.000Z", 900'000, "evening"),
      brief("a", "", 5, ""),
      brief("B", "2027-01-01T00:00:00.000Z", 0, ""),
  };
  sort_slot_briefs(briefs);
  const std::vector<SlotBrief> expected = {
      brief("B", "2027-01-01T00:00:00.000Z", 0, ""),
      brief("a", "", 5, ""),
      brief("a", "2026-01-06T00:00:00.000Z", 900'000, ""),
      brief("a", "2026-01-06T00:00:00.000Z", 900'000, "evening"),
      brief("a", "2026-01-06T00:00:00.000Z", 900'000, "lunch"),
      brief("a", "2026-01-06T00:00:00.000Z", 900'000, "morning"),
      brief("a", "2026-01-06T00:00:00.000Z", 3'600'000, ""),
  };
  EXPECT_EQ(briefs, expected);

  // Two lists of the same briefs in different orders sort alike.
  std::vector<SlotBrief> abc = {brief("A", "", 1, ""), brief("B", "", 1, ""), brief("C", "", 1, "")};
  std::vector<SlotBrief> cab = {abc[2], abc[0], abc[1]};
  sort_slot_briefs(abc);
  sort_slot_briefs(cab);
  EXPECT_EQ(abc, cab);
}

// All starts come from the same text and are equal, so only id and length decide. "a10" precedes
// "a9" because the byte 1 is below 9, and -1 precedes 0.
TEST(SlotTriples, IdThenStartTextThenSignedLength) {
  std::vector<SlotTriple> triples = {triple("a9", "s", 0), triple("a10", "s", 0), triple("b", "s", 0), triple("B", "s", 0), triple("b", "s", -1)};
  sort_text_text_number(triples);
  EXPECT_EQ(triples,
            (std::vector<SlotTriple>{triple("B", "s", 0), triple("a10", "s", 0), triple("a9", "s", 0), triple("b", "s", -1), triple("b", "s", 0)}));
}

// The task id matters only for the two pairs at 100; negative starts come before 0.
TEST(TaskStartPairs, SignedStartThenTaskId) {
  std::vector<TaskStartPair> pairs = {pair(100, "b"), pair(100, "a"), pair(50, "c"), pair(0, "z"), pair(-1, "y")};
  sort_number_text_pairs(pairs);
  EXPECT_EQ(pairs, (std::vector<TaskStartPair>{pair(-1, "y"), pair(0, "z"), pair(50, "c"), pair(100, "a"), pair(100, "b")}));
}

// An unordered set gives its elements in no fixed order, so the pointers arrive in any order. They
// stay valid because the set is const and outlives them; the sort moves the pointers, not the
// texts.
TEST(TaskIdRefs, ByteOrderOfTheReferencedText) {
  const std::unordered_set<std::string> ids = {"t2", "t10", "T1", "t1", "\xc3\xa9"};
  std::vector<const std::string*> refs;
  for (const std::string& id : ids) refs.push_back(&id);
  sort_refs_by_first_text(refs);
  std::vector<std::string> texts;
  // Copies the texts out so that the comparison is about content and not about addresses.
  for (const std::string* ref : refs) texts.push_back(*ref);
  // Bytes above 0x7F come after every ASCII letter.
  EXPECT_EQ(texts, (std::vector<std::string>{"T1", "t1", "t10", "t2", "\xc3\xa9"}));
  std::vector<const std::string*> none;
  sort_refs_by_first_text(none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tidemarrow
