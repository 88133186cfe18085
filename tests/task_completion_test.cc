/*
 * Checks the planning behind a completion on plain values, without a database. group_task_pieces
 * gathers the pieces of a task, and plan_task_completion splits them at an instant into done and
 * removed ones. plan_piece_merge then takes the row as it stands after that step, together with
 * the group the plan returned, and lays the done pieces to end at the instant. It hands back a new
 * row only when something is to be saved, with the ids folded away and the comments to move.
 */
#include "timeline/math/slots/task_completion.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

using Ids = std::vector<std::string>;

Slot done(Slot s) {
  s.status = SlotStatus::Done;
  return s;
}

// Takes a Duration, so a length can be set to the millisecond around a rounding limit, where
// slot() is given whole minutes.
Slot lasting(const Slot& s, Duration length) { return place_slot(s, s.start_at, length); }

Slot in_row(Slot s, std::string row) {
  s.row_id = std::move(row);
  return s;
}

// Slots of one row that share this value are one task, even when neither is marked as a piece of
// the other.
Slot gid(Slot s, std::string g) {
  s.asana_gid = std::move(g);
  return s;
}

// The row as the database holds it once the completion's statements ran:
// the done pieces marked, the removed ones deleted.
std::vector<Slot> after_completion(std::vector<Slot> row, const TaskCompletion& completion) {
  // Only the status changes here. The pieces keep their planned times, which the merge still needs
  // for their lengths and their order.
  for (Slot& s : row) {
    for (const Slot& d : completion.done) {
      if (d.id == s.id) s.status = SlotStatus::Done;
    }
  }
  std::erase_if(row, [&](const Slot& s) {
    return std::find(completion.removed_ids.begin(), completion.removed_ids.end(), s.id) !=
           completion.removed_ids.end();
  });
  return row;
}

// The key is the row plus the shared gid, or else the task a piece belongs to, or else the slot's
// own id. T in row-2 therefore stays apart from T in row-p1. Buckets come in order of first
// appearance and keep the input order inside: T.2 stands before T although it starts later.
TEST(GroupTaskPieces, OneBucketPerRowAndTask) {
  const std::vector<Slot> slots = {
      gid(slot("A", at(0, 9), 60), "g"),       gid(slot("B", at(0, 11), 60), "g"),
      in_row(slot("T", at(0, 9), 60), "row-2"), piece_of(slot("T.2", at(0, 13), 60), "T"),
      slot("T", at(0, 8), 60),                  slot("lone", at(0, 15), 60),
  };
  std::vector<Ids> buckets;
  for (const auto& bucket : group_task_pieces(slots)) buckets.push_back(ids_of(bucket));
  EXPECT_EQ(buckets, (std::vector<Ids>{{"A", "B"}, {"T"}, {"T.2", "T"}, {"lone"}}));
  EXPECT_EQ(task_key(slots[0]), "row-p1|g");
  EXPECT_EQ(task_key(slots[3]), "row-p1|T");
}

TEST(PlanTaskCompletion, TheFirstPieceAndThoseBeforeTheInstantAreDone) {
  Slot unreadable = slot("U", at(0, 9), 60);
  // A start that does not read is refused where records are read; the
  // engine counted it as the epoch, where this one is.
  unreadable.start_at = ZonedMs(0);
  struct Case {
    const char* name;
    std::vector<Slot> pieces;
    ZonedMs at_ms;
    Ids done;
    Ids removed;
    std::string comments_to;
    bool in_progress;
  };
  // A piece counts as begun only if it starts before the instant, so one at exactly 12:00 is
  // removed when the task is completed at 12:00. The earliest piece is done in any case and
  // receives the comments. in_progress comes from the status the pieces had before they were
  // marked: the Started T makes it true.
  const Case cases[] = {
      {"no pieces, nothing to do", {}, at(0, 12), {}, {}, "", false},
      {"every piece after the instant: the first is done, the others go",
       {slot("T", at(0, 14), 60), piece_of(slot("T.2", at(0, 16), 60), "T")}, at(0, 12), {"T"}, {"T.2"}, "T",
       false},
      {"a piece starting exactly at the instant goes",
       {piece_of(slot("T.2", at(0, 12), 60), "T"), slot("T", at(0, 9), 60, SlotStatus::Started)}, at(0, 12), {"T"},
       {"T.2"}, "T", true},
      {"a start that does not read sorts first",
       {slot("T", at(0, 9), 60), piece_of(unreadable, "T")}, at(0, 12), {"U", "T"}, {}, "U", false},
  };
  for (const Case& c : cases) {
    const TaskCompletion completion = plan_task_completion(c.pieces, c.at_ms);
    EXPECT_EQ(ids_of(completion.done), c.done) << c.name;
    // The input slots are not done yet, so this shows that the plan returns marked copies.
    EXPECT_TRUE(std::all_of(completion.done.begin(), completion.done.end(),
                            [](const Slot& s) { return s.status == SlotStatus::Done; }))
        << c.name;
    EXPECT_EQ(completion.removed_ids, c.removed) << c.name;
    EXPECT_EQ(completion.comments_to, c.comments_to) << c.name;
    EXPECT_EQ(completion.group, (PieceGroup{c.done, c.in_progress})) << c.name;
  }
}

class CompleteTaskInRow : public EngineTest {};

TEST_F(CompleteTaskInRow, APieceAheadGoesAndTheDonePiecesFoldToEndAtTheInstant) {
  const std::vector<Slot> row = {
      slot("T", at(0, 9), 60),
      locked(slot("L1", at(0, 10), 60)),
      piece_of(slot("T.11", at(0, 11), 60), "T"),
      locked(slot("L2", at(0, 12), 60)),
      piece_of(slot("T.13", at(0, 13), 60), "T"),
  };
  // The caller passes the task's pieces alone; the locked slots matter only later, when the merge
  // looks for free time.
  const std::vector<Slot> pieces = {row[0], row[2], row[4]};
  const TaskCompletion completion = plan_task_completion(pieces, at(0, 11, 30));
  EXPECT_EQ(dump_row(completion.done),
            "Mon 09:00-10:00 T done\n"
            "Mon 11:00-12:00 T.11 done of T\n");
  EXPECT_EQ(completion.removed_ids, (Ids{"T.13"}));
  EXPECT_EQ(completion.comments_to, "T");

  // The merge must see the row with T.13 gone and both other pieces marked done. T.11 is then
  // folded into T, so it appears both as a comment move and as a removed id.
  const PieceMerge merge = plan_piece_merge(cal, holes, after_completion(row, completion), {completion.group}, at(0, 11, 30));
  EXPECT_EQ(merge.comment_moves, (std::vector<CommentMove>{{"T.11", "T"}}));
  EXPECT_EQ(merge.removed_ids, (Ids{"T.11"}));
  ASSERT_TRUE(merge.row.has_value());
  // Two hours laid to end at 11:30 would start at 09:30; the locked slot at
  // 10:00 pushes the start to its end.
  EXPECT_EQ(dump_row(*merge.row),
            "Mon 10:00-11:00 L1 pending locked\n"
            "Mon 11:00-11:30 T done\n"
            "Mon 12:00-13:00 L2 pending locked\n");
}

// One call of plan_piece_merge on a row whose pieces are already marked. The flag in each group
// says whether the task was in progress, which decides between folding its pieces and keeping them
// apart.
struct MergeCase {
  const char* name;
  std::vector<Slot> row;
  std::vector<PieceGroup> groups;
  ZonedMs at_ms;
  std::string expected;  // "none" when nothing is to be saved
};

// Lengths and the instant are rounded to 15 minutes, with the limit at 7.5: 20 minutes become 15,
// 23 become 30, and 10:07:30 counts as 10:15. A piece is laid backwards from the rounded instant,
// so 15 minutes done at 10:00 start at 09:45. An obstacle cuts the start to its own end. If less
// than a quantum remains, as between 09:55 and 10:00, the piece lasts one quantum from there and
// ends at 10:10, after the instant.
std::vector<MergeCase> merge_cases() {
  // Done and missed at once: such a piece keeps its place, so a group of it alone gives nothing to
  // save.
  Slot marked = done(slot("M", at(0, 8), 60));
  marked.missed = 1;
  // Pieces in progress keep their starts, and only the last one's end moves: begun at 10:00 and
  // done at 10:20, it ends at the rounded 10:15. If that end is not after the start, it lasts one
  // quantum. In the last case A is laid from Monday 22:00 to Tuesday 01:00, so planning has to
  // begin on Monday; P, at 21:30 for an hour, overlaps it and moves to 01:00.
  return {
      {"a single piece takes its rounded length down (20 minutes to 15)", {done(slot("A", at(0, 8), 20))},
       {{{"A"}, false}}, at(0, 10), "Mon 09:45-10:00 A done\n"},
      {"a single piece takes its rounded length up (23 minutes to 30)", {done(slot("A", at(0, 8), 23))},
       {{{"A"}, false}}, at(0, 10), "Mon 09:30-10:00 A done\n"},
      {"a length just below the half quantum rounds down", {lasting(done(slot("A", at(0, 8), 0)), 22 * kMin + Duration(29'999))},
       {{{"A"}, false}}, at(0, 10), "Mon 09:45-10:00 A done\n"},
      {"a length at the half quantum rounds up", {lasting(done(slot("A", at(0, 8), 0)), 22 * kMin + Duration(30'000))},
       {{{"A"}, false}}, at(0, 10), "Mon 09:30-10:00 A done\n"},
      {"the instant rounds down below the half quantum", {done(slot("A", at(0, 8), 60))}, {{{"A"}, false}},
       at(0, 10, 7) + Duration(29'999), "Mon 09:00-10:00 A done\n"},
      {"the instant rounds up from the half quantum", {done(slot("A", at(0, 8), 60))}, {{{"A"}, false}},
       at(0, 10, 7) + Duration(30'000), "Mon 09:15-10:15 A done\n"},
      {"an obstacle that leaves less than a quantum pushes the end past it",
       {done(slot("A", at(0, 8), 60)), slot("B", at(0, 9, 30), 25, SlotStatus::Blocked)}, {{{"A"}, false}},
       at(0, 10), "Mon 09:30-09:55 B blocked\nMon 09:55-10:10 A done\n"},
      {"Offline slots are no obstacle", {done(slot("A", at(0, 8), 60)), offline("O", at(0, 9), 60)},
       {{{"A"}, false}}, at(0, 10), "Mon 09:00-10:00 O blocked offline\nMon 09:00-10:00 A done\n"},
      {"a piece laid earlier in the call is an obstacle; an unplaced one is not",
       {done(slot("A", at(0, 7), 60)), done(slot("B", at(0, 6), 60))}, {{{"B"}, false}, {{"A"}, false}},
       at(0, 10), "Mon 09:00-10:00 B done\nMon 10:00-10:15 A done\n"},
      {"an in-progress task keeps its pieces apart; the last ends at the instant",
       {done(slot("A", at(0, 9), 60)), done(piece_of(slot("A.2", at(0, 11), 60), "A"))}, {{{"A", "A.2"}, true}},
       at(0, 11, 30), "Mon 09:00-10:00 A done\nMon 11:00-11:30 A.2 done of A\n"},
      // Started and marked done minutes later: the quarter hour worked, never
      // the planned length laid before the start.
      {"an in-progress piece done 7 minutes after its start keeps its start and lasts 15 minutes",
       {done(slot("A", at(0, 0), 120))}, {{{"A"}, true}}, at(0, 0, 7), "Mon 00:00-00:15 A done\n"},
      {"an in-progress piece done before its planned start keeps that start and lasts 15 minutes",
       {done(slot("A", at(0, 20), 120))}, {{{"A"}, true}}, at(0, 18, 10), "Mon 20:00-20:15 A done\n"},
      {"an in-progress piece done at its very start lasts 15 minutes", {done(slot("A", at(0, 10), 120))},
       {{{"A"}, true}}, at(0, 10), "Mon 10:00-10:15 A done\n"},
      {"an in-progress piece done 20 minutes in ends at the rounded instant", {done(slot("A", at(0, 10), 120))},
       {{{"A"}, true}}, at(0, 10, 20), "Mon 10:00-10:15 A done\n"},
      {"an in-progress piece done 23 minutes in rounds up to half an hour", {done(slot("A", at(0, 10), 120))},
       {{{"A"}, true}}, at(0, 10, 23), "Mon 10:00-10:30 A done\n"},
      {"a group holding a locked piece is not folded; the locked one stays",
       {locked(done(slot("A", at(0, 9), 60))), done(piece_of(slot("A.2", at(0, 11), 60), "A"))},
       {{{"A", "A.2"}, false}}, at(0, 11, 30),
       "Mon 09:00-10:00 A done locked\nMon 11:00-11:30 A.2 done of A\n"},
      {"pieces marked missed are left alone", {marked}, {{{"M"}, false}}, at(0, 12), "none"},
      {"only locked pieces: nothing is laid", {locked(done(slot("A", at(0, 9), 60)))}, {{{"A"}, false}},
       at(0, 12), "none"},
      {"ids the row lacks are ignored", {slot("P", at(0, 9), 60)}, {{{"x", "y"}, false}}, at(0, 12), "none"},
      {"the row is re-planned from the day of the earliest laid piece, even the day before",
       {done(slot("A", at(1, 8), 180)), slot("P", at(0, 21, 30), 60)}, {{{"A"}, false}}, at(1, 1),
       "Mon 22:00-Tue 01:00 A done\nTue 01:00-02:00 P pending\n"},
  };
}

TEST_F(CompleteTaskInRow, MergeLaysTheDonePieces) {
  for (const MergeCase& c : merge_cases()) {
    const PieceMerge merge = plan_piece_merge(cal, holes, c.row, c.groups, c.at_ms);
    // A merge without a row prints as "none", which keeps "nothing to save" apart from a row that
    // comes out unchanged.
    EXPECT_EQ(merge.row ? dump_row(*merge.row) : "none", c.expected) << c.name;
  }
}

TEST_F(CompleteTaskInRow, TheFoldKeepsTheEarliestPiecesIdWithoutATaskLink) {
  // The earliest done piece is a later piece of its task; a missing id of
  // the group takes no part.
  const std::vector<Slot> row = {done(piece_of(slot("T.2", at(0, 9), 30), "T")),
                                 done(piece_of(slot("T.3", at(0, 10), 45), "T")), slot("Q", at(0, 15), 60)};
  // 30 and 45 minutes add up to 75, so the fold ends at 14:00 and starts at 12:45. The ids are
  // given out of order, yet T.2 is kept because it starts first, and it no longer prints as a
  // piece of T.
  const PieceMerge merge = plan_piece_merge(cal, holes, row, {{{"T.3", "gone", "T.2"}, false}}, at(0, 14));
  EXPECT_EQ(merge.comment_moves, (std::vector<CommentMove>{{"T.3", "T.2"}}));
  ASSERT_TRUE(merge.row.has_value());
  EXPECT_EQ(dump_row(*merge.row),
            "Mon 12:45-14:00 T.2 done\n"
            "Mon 15:00-16:00 Q pending\n");
}

// A's hour up to 10:00 meets M, which ends at 10:30. No time is left before the instant, so A gets
// one quantum from 10:30.
TEST_F(CompleteTaskInRow, AMarkedMissedPieceCountsAsPlacedForLaterGroups) {
  Slot marked = done(slot("M", at(0, 9, 30), 60));
  marked.missed = 1;
  const std::vector<Slot> row = {marked, done(slot("A", at(0, 10), 60))};
  // M's own group comes first (earlier start); once settled it is an
  // obstacle to A, although it is one of the moving ids.
  const PieceMerge merge = plan_piece_merge(cal, holes, row, {{{"A"}, false}, {{"M"}, false}}, at(0, 10));
  ASSERT_TRUE(merge.row.has_value());
  EXPECT_EQ(dump_row(*merge.row),
            "Mon 09:30-10:30 M done\n"
            "Mon 10:30-10:45 A done\n");
}

}  // namespace
}  // namespace tidemarrow
