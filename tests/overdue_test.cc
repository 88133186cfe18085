/*
 * Tests mark_overdue_pieces, which takes a row and a moment, leaves a missed record where an
 * overdue piece stood, lays movable work again from that moment on, and reports the tasks that are
 * late for their deadline. One table of rows drives three tests: the exact result, planned work
 * per task kept whole, and a second run that changes nothing. Others look at a record's fields and
 * id, and at reading the task back out of that id.
 */
#include "timeline/math/deadlines/overdue.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;
using Ids = std::vector<std::string>;

// Wednesday noon of the test week.
const ZonedMs kNow = at(2, 12);

Slot due(Slot s, ZonedMs deadline) {
  s.deadline_at = Deadline(deadline);
  return s;
}

Slot missed_record(std::string id, ZonedMs start_ms) {
  return slot(std::move(id), start_ms, 60, SlotStatus::Missed);
}

// The number is the start the piece had before it moved, in epoch milliseconds; overdue_base_id
// reads the task back.
std::string record_id(const std::string& task, ZonedMs start) {
  return task + "-overdue-" + std::to_string(start.ms());
}

// Planned work per task, records left out: re-laying must keep it whole.
std::map<std::string, std::int64_t> work_by_task(const std::vector<Slot>& slots) {
  std::map<std::string, std::int64_t> work;
  for (const Slot& s : slots) {
    // Pieces add up under their task's id, so joining T and T~sat into one two-hour slot leaves
    // the sum unchanged. Counting a record as well would add an hour that the input didn't have.
    if (!overdue_base_id(s)) work[s.task_id()] += slot_length(s).ms();
  }
  return work;
}

struct OverdueCase {
  const char* name;
  std::vector<Slot> row;
  ZonedMs now;
  std::string expected;
  Ids late;
};

// In the case about old records, T's deadline lies ahead and V has none, so their records go. Z
// has no work in the row and Y's deadline has passed, so theirs stay; X-missed-1 lacks the overdue
// mark and isn't touched. Elsewhere, a piece that runs from 11:00 to 13:00 is under way at noon
// and holds its whole task in place.
std::vector<OverdueCase> cases() {
  // In the first case S is under way, so S~p moves up from 15:00 to 12:00; the Offline hour from
  // 13:00 is stepped over; T, past its deadline, takes 14:00 and U 15:00. In the third, the 12:30
  // deadline is still ahead at noon, so no record is left, yet the work ends at 13:00 and T is
  // late.
  return {
      {"overdue work leaves a record and follows the work under way",
       {slot("S", at(2, 10), 60, SlotStatus::Started), piece_of(slot("S~p", at(2, 15), 60), "S"),
        due(slot("T", at(1, 9), 60), at(1, 18)), due(slot("U", at(2, 17), 60), at(4, 0)),
        offline("off", at(2, 13), 60)},
       kNow,
       "Tue 09:00-10:00 " + record_id("T", at(1, 9)) + " missed\n"
       "Wed 10:00-11:00 S started\n"
       "Wed 12:00-13:00 S~p pending of S\n"
       "Wed 13:00-14:00 off blocked offline\n"
       "Wed 14:00-15:00 T pending\n"
       "Wed 15:00-16:00 U pending\n",
       {"T"}},
      {"all of an overdue task's pending pieces move, the one on a day off too",
       {due(slot("T", at(1, 9), 60), at(1, 18)), due(piece_of(slot("T~sat", at(5, 9), 60), "T"), at(1, 18))},
       kNow,
       "Tue 09:00-10:00 " + record_id("T", at(1, 9)) + " missed\n"
       "Wed 12:00-14:00 T pending\n",
       {"T"}},
      {"a deadline still ahead leaves no record but can be reported late",
       {due(slot("T", at(1, 9), 60), at(2, 12, 30))},
       kNow,
       "Wed 12:00-13:00 T pending\n",
       {"T"}},
      {"work without a deadline moves and is never late",
       {slot("T", at(1, 9), 60, SlotStatus::Return)},
       kNow,
       "Wed 12:00-13:00 T return\n",
       {}},
      {"a task with a started piece is in progress and keeps its ended pieces",
       {due(slot("T", at(1, 9), 60), at(1, 18)), due(piece_of(slot("T~b", at(2, 11), 120, SlotStatus::Started), "T"), at(1, 18))},
       kNow,
       "Tue 09:00-10:00 T pending\n"
       "Wed 11:00-13:00 T~b started of T\n",
       {}},
      {"a task with a piece running at now is in progress",
       {due(slot("T", at(1, 9), 60), at(1, 18)), due(piece_of(slot("T~b", at(2, 11), 120), "T"), at(1, 18))},
       kNow,
       "Tue 09:00-10:00 T pending\n"
       "Wed 11:00-13:00 T~b pending of T\n",
       {}},
      {"records of tasks due later or no longer due go, the others stay",
       {missed_record(record_id("T", at(1, 9)), at(1, 9)), due(slot("T", at(3, 9), 60), at(4, 0)),
        missed_record(record_id("V", at(1, 11)), at(1, 11)), slot("V", at(3, 11), 60),
        missed_record(record_id("Z", at(1, 13)), at(1, 13)),
        missed_record(record_id("Y", at(1, 15)), at(1, 15)), due(slot("Y", at(3, 13), 60), at(2, 0)),
        missed_record("X-missed-1", at(1, 17))},
       kNow,
       "Tue 13:00-14:00 " + record_id("Z", at(1, 13)) + " missed\n"
       "Tue 15:00-16:00 " + record_id("Y", at(1, 15)) + " missed\n"
       "Tue 17:00-18:00 X-missed-1 missed\n"
       "Wed 12:00-13:00 Y pending\n"
       "Wed 13:00-14:00 T pending\n"
       "Wed 14:00-15:00 V pending\n",
       {"Y"}},
      {"future work on a day off stays unless its task is under way",
       {slot("S", at(4, 9), 60, SlotStatus::Started), piece_of(slot("S~sat", at(5, 9), 60), "S"),
        slot("W", at(5, 11), 60)},
       at(4, 12),
       "Fri 09:00-10:00 S started\n"
       "Fri 12:00-13:00 S~sat pending of S\n"
       "Sat 11:00-12:00 W pending\n",
       {}},
      {"locked and Offline slots never move and never become overdue",
       {locked(due(slot("L", at(1, 9), 60), at(1, 18))), offline("off", at(1, 12), 60),
        [] {
          // The status is changed to Pending so that, with a past start and a past deadline, only
          // the Offline mark keeps this slot from being overdue.
          Slot s = due(offline("odd", at(1, 14), 60), at(1, 18));
          s.status = SlotStatus::Pending;
          return s;
        }()},
       kNow,
       "Tue 09:00-10:00 L pending locked\n"
       "Tue 12:00-13:00 off blocked offline\n"
       "Tue 14:00-15:00 odd pending offline\n",
       {}},
      {"an empty row stays empty", {}, kNow, "", {}},
  };
}

class OverdueTest : public EngineTest {};

TEST_F(OverdueTest, MarksAndReLaysUnfinishedWork) {
  for (const OverdueCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const RowWithLateTasks marked = mark_overdue_pieces(cal, c.row, c.now);
    EXPECT_EQ(dump_row(marked.slots), c.expected);
    EXPECT_EQ(marked.late_task_ids, c.late);
  }
}

TEST_F(OverdueTest, KeepsEveryTasksPlannedWork) {
  for (const OverdueCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // Both sums leave overdue records out, so records that the run adds or removes don't matter.
    EXPECT_EQ(work_by_task(mark_overdue_pieces(cal, c.row, c.now).slots), work_by_task(c.row));
  }
}

TEST_F(OverdueTest, MarkingTwiceChangesNothingTheSecondTime) {
  // The case added below is seen by this test only, and its empty expected text and late list are
  // not read here.
  std::vector<OverdueCase> rows = cases();
  // Overdue work goes before other late work, also once it no longer looks
  // overdue on the next run.
  rows.push_back({"overdue before an earlier deadline not yet worked on",
                  {due(slot("T", at(1, 9), 60), at(1, 18)), due(slot("V", at(3, 10), 60), at(1, 12)),
                   slot("S", at(2, 8), 60, SlotStatus::Started), piece_of(slot("S~x", at(2, 17), 60, SlotStatus::Started), "S")},
                  kNow,
                  "",
                  {}});
  for (const OverdueCase& c : rows) {
    SCOPED_TRACE(c.name);
    const std::vector<Slot> once = mark_overdue_pieces(cal, c.row, c.now).slots;
    const std::vector<Slot> twice = mark_overdue_pieces(cal, once, c.now).slots;
    EXPECT_EQ(dump_row(twice), dump_row(once));
    // Goes beyond the dump, which doesn't print deadlines, for one.
    EXPECT_EQ(twice, once);
  }
}

TEST_F(OverdueTest, RecordCopiesThePieceAndIsNeverLockedOrAPiece) {
  Slot piece = due(piece_of(slot("T~2", at(1, 9), 60), "T"), at(1, 18));
  piece.title = "Write report";
  piece.asana_gid = "42";
  piece.locked = false;
  piece.estimate = true;
  piece.missed = 3;
  // One overdue piece gives two slots: its record, first because it keeps the Tuesday start, and
  // the work laid again from Wednesday noon.
  const std::vector<Slot> out = mark_overdue_pieces(cal, {piece}, kNow).slots;
  ASSERT_EQ(out.size(), 2u);
  const Slot& record = out[0];
  // The record is named after the task T, not the piece T~2.
  EXPECT_EQ(record.id, record_id("T", at(1, 9)));
  EXPECT_EQ(record.status, SlotStatus::Missed);
  EXPECT_EQ(record.part_of, "");
  EXPECT_FALSE(record.estimate);
  EXPECT_EQ(record.missed, 0);
  EXPECT_EQ(record.title, "Write report");
  EXPECT_EQ(record.asana_gid, "42");
  EXPECT_EQ(record.start_at, piece.start_at);
  EXPECT_EQ(record.deadline_at, piece.deadline_at);
  // The re-laid work starts its miss count afresh.
  EXPECT_EQ(out[1].missed, 0);
  EXPECT_EQ(out[1].id, "T~2");
}

TEST_F(OverdueTest, RecordIdOfAnUnreadableStartIsZero) {
  // A start that does not read is refused where records are read; the
  // engine counted it as the epoch, where this one is.
  Slot piece = due(slot("T", ZonedMs(0), 60), at(1, 18));
  const std::vector<Slot> out = mark_overdue_pieces(cal, {piece}, kNow).slots;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, "T-overdue-0");
}

TEST(OverdueBaseId, ReadsTheTaskBeforeTheLastMark) {
  struct Case {
    const char* id;
    SlotStatus status;
    std::optional<std::string> base;
  };
  // Just the last mark is cut, so a task id may itself contain one. "-overdue-" gives a task id
  // that is present but empty, which is not the same as nullopt for a slot that is no record. The
  // status has to be Missed as well.
  const std::vector<Case> cases = {
      {"T-overdue-5", SlotStatus::Missed, "T"},
      {"a-overdue-b-overdue-7", SlotStatus::Missed, "a-overdue-b"},
      {"-overdue-", SlotStatus::Missed, ""},
      {"T-missed-5", SlotStatus::Missed, std::nullopt},
      {"T-overdue-5", SlotStatus::Pending, std::nullopt},
  };
  for (const Case& c : cases) {
    Slot s;
    s.id = c.id;
    s.status = c.status;
    EXPECT_EQ(overdue_base_id(s), c.base) << c.id;
  }
}

}  // namespace
}  // namespace tidemarrow
