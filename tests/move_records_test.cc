/*
 * Checks how the work of one task is divided when a slot of it goes to another person.
 * split_off_records_for_move gets the old person's slots, the moved slot and now; it returns done
 * and missed records of what already happened, the ids of the pieces that travel and the length
 * still to plan. split_cases() pairs inputs with expected answers, the first test runs that table,
 * and the other tests look into the fields and ids of single records.
 */
#include "timeline/math/slots/move_records.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

Slot due(Slot s, ZonedMs deadline) {
  s.deadline_at = Deadline(deadline);
  return s;
}

Slot gid(Slot s, std::string g) {
  s.asana_gid = std::move(g);
  return s;
}

// One row of the table: the person's slots and the moved slot go in, the rest is expected. done
// and missed hold the text dump_row makes of the records, empty when there are none.
struct SplitCase {
  const char* name;
  std::vector<Slot> person;
  Slot moved;
  std::vector<std::string> piece_ids;
  std::string done;
  std::string missed;
  Duration length;
};

// The expected length is the sum of what is left of the travelling pieces: A past its deadline (60
// minutes) and A~2 (30) give 90. A deadline at 12:00 sharp has passed, one at 12:01 has not.
std::vector<SplitCase> split_cases() {
  // Now is Monday 12:00 in every case.
  const Slot started = slot("S", at(0, 11), 120, SlotStatus::Started);
  // Over since 10:00, so nothing of it is left at noon: the whole hour becomes a done record, and
  // kHour takes the place of the zero remainder.
  const Slot ended_started = slot("S", at(0, 9), 60, SlotStatus::Started);
  // The length to plan is D's own 60 minutes; with the 120 of D~2 it would be 180.
  const Slot done = slot("D", at(0, 13), 60, SlotStatus::Done);
  return {
      {"a pending piece that ended without a deadline leaves no record and counts fully",
       {slot("A", at(0, 9), 60), slot("B", at(0, 14), 30)}, slot("A", at(0, 9), 60), {"A"}, "", "", 60 * kMin},
      {"a deadline still ahead leaves no record", {due(slot("A", at(0, 9), 60), at(0, 12, 1))},
       due(slot("A", at(0, 9), 60), at(0, 12, 1)), {"A"}, "", "", 60 * kMin},
      {"an ended piece past its deadline leaves a missed record and its work still travels",
       {due(slot("A", at(0, 9), 60), at(0, 12)), piece_of(slot("A~2", at(0, 14), 30), "A")},
       piece_of(slot("A~2", at(0, 14), 30), "A"), {"A", "A~2"}, "", "Mon 09:00-10:00 A-missed-1767603600000 missed\n",
       90 * kMin},
      {"a running started piece leaves its elapsed part as done; only the rest counts", {started}, started, {"S"},
       "Mon 11:00-12:00 S-done-1767610800000 done\n", "", 60 * kMin},
      {"a started piece that has ended entirely adds nothing; the fallback is an hour", {ended_started},
       ended_started, {"S"}, "Mon 09:00-10:00 S-done-1767603600000 done\n", "", kHour},
      {"a started piece that begins at or after now counts fully",
       {slot("S", at(0, 12), 30, SlotStatus::Started)}, slot("S", at(0, 12), 30, SlotStatus::Started), {"S"}, "",
       "", 30 * kMin},
      {"pieces come in start order; Offline and fixed slots of the task stay",
       {piece_of(slot("T~2", at(0, 15), 60), "T"), slot("T", at(0, 13), 60),
        piece_of(slot("T~d", at(0, 10), 60, SlotStatus::Done), "T"), piece_of(offline("T~o", at(0, 14), 60), "T")},
       piece_of(slot("T~2", at(0, 15), 60), "T"), {"T", "T~2"}, "", "", 2 * kHour},
      {"a slot of another task with the same Asana gid is a piece; empty gids never match",
       {gid(slot("A", at(0, 13), 60), "g1"), gid(slot("B", at(0, 15), 30), "g1"), slot("C", at(0, 16), 30),
        slot("E", at(0, 17), 30)},
       gid(slot("A", at(0, 13), 60), "g1"), {"A", "B"}, "", "", 90 * kMin},
      {"a piece shorter than a quantum counts one quantum", {slot("A", at(0, 13), 5)}, slot("A", at(0, 13), 5),
       {"A"}, "", "", kOneQuantum},
      {"a moved slot missing from the list is still a piece", {slot("B", at(0, 15), 30)}, slot("A", at(0, 13), 60),
       {"A"}, "", "", kHour},
      // Pending work never turns into done time at the new person: a done,
      // blocked or reserved slot travels alone with its own length.
      {"a done moved slot leaves the task's pending pieces behind",
       {done, piece_of(slot("D~2", at(0, 15), 120), "D")}, done, {"D"}, "", "", kHour},
      {"a blocked moved slot travels alone",
       {slot("K", at(0, 13), 30, SlotStatus::Blocked), piece_of(slot("K~2", at(0, 15), 60), "K")},
       slot("K", at(0, 13), 30, SlotStatus::Blocked), {"K"}, "", "", 30 * kMin},
      {"a reserved moved slot linked to Asana leaves the gid's pending pieces behind",
       {gid(slot("R", at(0, 13), 30, SlotStatus::Reserved), "g"), gid(slot("Q", at(0, 15), 60), "g")},
       gid(slot("R", at(0, 13), 30, SlotStatus::Reserved), "g"), {"R"}, "", "", 30 * kMin},
  };
}

TEST(SplitOffRecordsForMove, KeepsHistoryBehindAndCarriesTheRestOfTheWork) {
  const ZonedMs now = at(0, 12);
  for (const SplitCase& c : split_cases()) {
    const MoveSplit split = split_off_records_for_move(c.person, c.moved, now);
    // Compared as an ordered list: the T case passes T~2 (15:00) before T (13:00) and expects T
    // first.
    EXPECT_EQ(split.piece_ids, c.piece_ids) << c.name;
    EXPECT_EQ(dump_row(split.done_records), c.done) << c.name;
    EXPECT_EQ(dump_row(split.missed_records), c.missed) << c.name;
    EXPECT_EQ(split.length_to_plan_ms, c.length) << c.name;
  }
}

TEST(SplitOffRecordsForMove, RecordsAreUnlockedCopiesWithoutATaskLink) {
  // At noon one of its two hours has passed, so the record is cut to 11:00-12:00 and the other
  // hour travels.
  Slot started = locked(piece_of(slot("S", at(0, 11), 120, SlotStatus::Started), "T"));
  started.title = "Write";
  Slot overdue = locked(piece_of(due(slot("A", at(0, 8), 60), at(0, 9)), "T"));
  // Set so that the 0 expected in the record shows a reset and not a copied default.
  overdue.missed = 1;
  const Slot moved = slot("T", at(0, 14), 60);
  const MoveSplit split = split_off_records_for_move({started, overdue, moved}, moved, at(0, 12));

  ASSERT_EQ(split.done_records.size(), 1u);
  const Slot& done = split.done_records[0];
  EXPECT_EQ(done.status, SlotStatus::Done);
  EXPECT_FALSE(done.locked);
  EXPECT_EQ(done.part_of, "");
  EXPECT_EQ(done.title, "Write");
  EXPECT_EQ(done.row_id, started.row_id);
  EXPECT_EQ(done.end_at, at(0, 12));
  EXPECT_EQ(done.duration_ms, kHour);

  ASSERT_EQ(split.missed_records.size(), 1u);
  const Slot& missed = split.missed_records[0];
  // Built from the piece's own id and start, not from the task id T.
  EXPECT_EQ(missed.id, "A-missed-" + std::to_string(at(0, 8).ms()));
  EXPECT_EQ(missed.status, SlotStatus::Missed);
  EXPECT_FALSE(missed.locked);
  EXPECT_EQ(missed.part_of, "");
  EXPECT_EQ(missed.missed, 0);
  EXPECT_EQ(missed.deadline_at, overdue.deadline_at);
  // The hour left of S, the whole of the overdue A, and T itself: 180 minutes.
  EXPECT_EQ(split.length_to_plan_ms, 60 * kMin + 60 * kMin + 60 * kMin);
}

TEST(SplitOffRecordsForMove, AnUnreadableStartCountsAsZeroInRecordIds) {
  Slot early = slot("S", at(0, 9), 60, SlotStatus::Started);
  // A start that does not read is refused where records are read; the
  // engine counted it as the epoch, where these start.
  early.start_at = ZonedMs(0);
  Slot missed = due(slot("A", at(0, 9), 60), at(0, 9));
  missed.start_at = ZonedMs(0);
  // at(0) throws on an empty list, so a record that is not made fails the test instead of being
  // read out of range.
  EXPECT_EQ(split_off_records_for_move({early}, early, at(0, 12)).done_records.at(0).id, "S-done-0");
  EXPECT_EQ(split_off_records_for_move({missed}, missed, at(0, 12)).missed_records.at(0).id, "A-missed-0");
  // A start before the epoch keeps its minus sign after the separator, hence the two dashes.
  EXPECT_EQ(done_record_id(early, ZonedMs(-900'000)), "S-done--900000");
}

}  // namespace
}  // namespace tidemarrow
