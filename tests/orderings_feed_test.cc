#include "timeline/math/orderings/orderings_feed.hh"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace tidemarrow {
namespace {

TEST(SlotBriefs, IdThenStartTextThenLengthThenKind) {
  std::vector<SlotBrief> briefs = {
      {"a", "2026-01-06T00:00:00.000Z", 3'600'000, ""},
      {"a", "2026-01-06T00:00:00.000Z", 900'000, "morning"},
      {"a", "2026-01-06T00:00:00.000Z", 900'000, "lunch"},
      {"a", "2026-01-06T00:00:00.000Z", 900'000, ""},
      {"a", "2026-01-06T00:00:00.000Z", 900'000, "evening"},
      {"a", "", 5, ""},
      {"B", "2027-01-01T00:00:00.000Z", 0, ""},
  };
  sort_slot_briefs(briefs);
  const std::vector<SlotBrief> expected = {
      {"B", "2027-01-01T00:00:00.000Z", 0, ""},
      {"a", "", 5, ""},
      {"a", "2026-01-06T00:00:00.000Z", 900'000, ""},
      {"a", "2026-01-06T00:00:00.000Z", 900'000, "evening"},
      {"a", "2026-01-06T00:00:00.000Z", 900'000, "lunch"},
      {"a", "2026-01-06T00:00:00.000Z", 900'000, "morning"},
      {"a", "2026-01-06T00:00:00.000Z", 3'600'000, ""},
  };
  EXPECT_EQ(briefs, expected);

  // Two lists of the same briefs in different orders sort alike.
  std::vector<SlotBrief> abc = {{"A", "", 1, ""}, {"B", "", 1, ""}, {"C", "", 1, ""}};
  std::vector<SlotBrief> cab = {abc[2], abc[0], abc[1]};
  sort_slot_briefs(abc);
  sort_slot_briefs(cab);
  EXPECT_EQ(abc, cab);
}

TEST(SlotTriples, IdThenStartTextThenSignedLength) {
  std::vector<SlotTriple> triples = {{"a9", "s", 0}, {"a10", "s", 0}, {"b", "s", 0}, {"B", "s", 0}, {"b", "s", -1}};
  sort_text_text_number(triples);
  EXPECT_EQ(triples,
            (std::vector<SlotTriple>{{"B", "s", 0}, {"a10", "s", 0}, {"a9", "s", 0}, {"b", "s", -1}, {"b", "s", 0}}));
}

TEST(TaskStartPairs, SignedStartThenTaskId) {
  std::vector<TaskStartPair> pairs = {{100, "b"}, {100, "a"}, {50, "c"}, {0, "z"}, {-1, "y"}};
  sort_number_text_pairs(pairs);
  EXPECT_EQ(pairs, (std::vector<TaskStartPair>{{-1, "y"}, {0, "z"}, {50, "c"}, {100, "a"}, {100, "b"}}));
}

TEST(TaskIdRefs, ByteOrderOfTheReferencedText) {
  const std::unordered_set<std::string> ids = {"t2", "t10", "T1", "t1", "\xc3\xa9"};
  std::vector<const std::string*> refs;
  for (const std::string& id : ids) refs.push_back(&id);
  sort_refs_by_first_text(refs);
  std::vector<std::string> texts;
  for (const std::string* ref : refs) texts.push_back(*ref);
  // Bytes above 0x7F come after every ASCII letter.
  EXPECT_EQ(texts, (std::vector<std::string>{"T1", "t1", "t10", "t2", "\xc3\xa9"}));
  std::vector<const std::string*> none;
  sort_refs_by_first_text(none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tidemarrow
