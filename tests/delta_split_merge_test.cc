/*
 * Splits and merges Offline slots and checks the row that results, including the part of the day
 * each slot is labelled with. The operations take the current moment and an admin claim, which
 * together decide whether today's slots may still change. A split creates a slot with an id built
 * from the row and its start, and a merge joins two slots of one row that touch.
 */
#include "ops/offline/delta_split_merge.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Every slot starts out labelled lunch, whatever its hours, so a morning or evening label seen
// later was worked out by the operation under test.
Slot offline_at(std::string id, ZonedMs start_ms, std::int64_t length_ms, std::string person = "P") {
  Slot s = slot_at(std::move(id), start_ms, length_ms, SlotStatus::Blocked);
  s.assignee_id = person;
  s.row_id = "row-" + person;
  s.title = "Offline";
  s.delta = "lunch";
  return s;
}

// Today at 15:00, handed to each split and merge. Slots built with a day offset of 1 are
// tomorrow's and change without a claim even at this moment.
constexpr ZonedMs kAfterTodaysEdge = at_d(15);
constexpr std::string_view kFrozen = "After the planning edge, today's Offline slots can't be changed";

class DeltaSplitMergeTest : public SlotCommandTest {
 protected:
  std::string split(std::string_view id, ZonedMs at, AdminClaim admin = AdminClaim::NotHeld) {
    auto answer = db_split_delta(state(), id, at, admin, nobody_signed_in(), kAfterTodaysEdge, clocks());
    return answer.ok() ? std::string("(accepted)") : answer.error_text();
  }
  std::string merge(std::string_view id, std::string_view other, AdminClaim admin = AdminClaim::NotHeld) {
    auto answer = db_merge_deltas(state(), id, other, admin, nobody_signed_in(), kAfterTodaysEdge, clocks());
    return answer.ok() ? std::string("(accepted)") : answer.error_text();
  }
  std::vector<std::string> kinds(std::string_view row_id) {
    std::vector<std::string> out;
    // The label is added to the brief text only if there is one, and the sort order closes the
    // line, so a single comparison covers times, labels and numbering.
    for (const Slot& s : row(row_id)) {
      out.push_back(brief(s) + (s.delta.empty() ? "" : " " + s.delta) + " #" + std::to_string(s.sort_order));
    }
    return out;
  }
};

TEST_F(DeltaSplitMergeTest, SplittingTomorrowsEveningCutsAtTheNearestQuarter) {
  put_all({offline_at("m", at_d(0, 0, 1), 9 * kHourMs), offline_at("e", at_d(18, 0, 1), 6 * kHourMs)});
  // The cut asked for at 21:05 lands on 21:00. The part that reaches midnight becomes the evening
  // and the earlier one the middle part. The untouched slot m is relabelled morning as well, so
  // the labels are renewed for the row.
  ASSERT_EQ(split("e", at_d(21, 5, 1)), "(accepted)");
  const std::string later = "delta-row-P-" + std::to_string(at_d(21, 0, 1).ms());
  EXPECT_EQ(kinds("row-P"), (std::vector<std::string>{"00:00+1-09:00+1 m blocked morning #0",
                                                      "18:00+1-21:00+1 e blocked lunch #1",
                                                      "21:00+1-00:00+2 " + later + " blocked evening #2"}));
}

TEST_F(DeltaSplitMergeTest, MergingTouchingPartsKeepsTheEarlierOne) {
  put_all({offline_at("l", at_d(12, 0, 1), kHourMs), offline_at("x", at_d(13, 0, 1), 30 * kMinuteMs),
           offline_at("e", at_d(18, 0, 1), 6 * kHourMs)});
  // The later slot is named first, yet l survives with its 12:00 start and takes over x's end at
  // 13:30.
  ASSERT_EQ(merge("x", "l"), "(accepted)");
  EXPECT_EQ(kinds("row-P"), (std::vector<std::string>{"12:00+1-13:30+1 l blocked lunch #0",
                                                      "18:00+1-00:00+2 e blocked evening #1"}));
  // A middle part joined with the evening becomes the evening.
  put(offline_at("y", at_d(13, 30, 1), 4 * kHourMs + 30 * kMinuteMs));
  // Here y starts at 13:30 and lasts four and a half hours, so it ends at 18:00 exactly where e
  // begins.
  ASSERT_EQ(merge("y", "e"), "(accepted)");
  EXPECT_EQ(brief(*stored("y")) + " " + stored("y")->delta, "13:30+1-00:00+2 y blocked evening");
}

TEST_F(DeltaSplitMergeTest, RefusalsComeInOrderAndWriteNothing) {
  add_person("Q");
  put_all({offline_at("l", at_d(12, 0, 1), kHourMs), slot_at("W", at_d(14, 0, 1), kHourMs),
           offline_at("q", at_d(13, 0, 1), kHourMs, "Q")});
  // Row and log are noted first, because six refusals must add six log lines and leave the row
  // equal to this copy.
  const auto before = row("row-P");
  const std::size_t logged = error_log_lines();
  EXPECT_EQ(split("gone", at_d(12, 30, 1)), "This slot no longer exists");
  EXPECT_EQ(split("W", at_d(14, 30, 1)), "Not an Offline slot");
  // Both ends of the slot are outside the allowed range: a cut at 12:00 or at 13:00 would leave a
  // part of no length.
  EXPECT_EQ(split("l", at_d(12, 0, 1)), "Split inside the Offline slot");
  EXPECT_EQ(split("l", at_d(13, 0, 1)), "Split inside the Offline slot");
  EXPECT_EQ(merge("W", "l"), "Not an Offline slot");
  // The other slot is looked for in the first one's row only.
  EXPECT_EQ(merge("l", "q"), "Only Offline slots that touch can be merged");
  EXPECT_EQ(row("row-P"), before);
  EXPECT_EQ(error_log_lines(), logged + 6);
  EXPECT_NE(last_error_log_line().find("[db] Only Offline slots that touch can be merged"), std::string::npos);
}

TEST_F(DeltaSplitMergeTest, TodaysOfflineIsFrozenAfterTheEdgeUnlessTheAdminClaimIsHeld) {
  put(offline_at("l", at_d(12), 2 * kHourMs));
  // The same split is refused without the claim and accepted with it, so the freeze is the only
  // thing in its way. The merge back is tried in the same two steps.
  EXPECT_EQ(split("l", at_d(13)), kFrozen);
  EXPECT_EQ(split("l", at_d(13), AdminClaim::Held), "(accepted)");
  EXPECT_EQ(brief(*stored("l")), "12:00-13:00 l blocked");
  const std::string later = "delta-row-P-" + std::to_string(at_d(13).ms());
  // The merges below need the new slot, so the test stops if the split did not store it under this
  // id.
  ASSERT_TRUE(stored(later).has_value());
  EXPECT_EQ(merge("l", later), kFrozen);
  EXPECT_EQ(merge("l", later, AdminClaim::Held), "(accepted)");
  EXPECT_EQ(brief(*stored("l")), "12:00-14:00 l blocked");
}

}  // namespace
}  // namespace tidemarrow::db
