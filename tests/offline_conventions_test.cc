/*
 * Checks how Offline slots get their ids and fields, how daily windows become concrete spans, and
 * how build_offline_deltas brings a whole row into its standard form. That last function cuts
 * pieces at day starts, drops those on days off and sets each kind from the position in the day.
 * Given a template, it also fills in a missing morning or evening. Its flag decides whether pieces
 * that meet at midnight become one. Rows are compared as dumped text, one line per slot, so order,
 * times, ids and kinds are all checked at once.
 */
#include "timeline/math/offline/offline_conventions.hh"

#include <gtest/gtest.h>

#include "offline_fixtures.hh"
#include "timeline/math/offline/offline_recut.hh"

namespace tidemarrow {
namespace {

using namespace testing_offline;

// The default Delta template: 00:00-11:00, 14:00-15:00, 20:00-24:00.
const OfflineTemplate kDefaultTemplate{{Duration(0), 11 * kHour}, {14 * kHour, kHour}, {20 * kHour, 4 * kHour}};

// The function records each id it hands out in the set, so the same call made again gets one more
// "x".
TEST(OfflineIds, PieceIdsAreMadeUniqueWithX) {
  IdSet used{"delta-row-p1-900000"};
  EXPECT_EQ(unique_offline_piece_id("row-p1", ZonedMs(900'000), used), "delta-row-p1-900000x");
  EXPECT_EQ(unique_offline_piece_id("row-p1", ZonedMs(900'000), used), "delta-row-p1-900000xx");
  // The second hyphen is the minus sign of the moment. Instants before zero are valid input.
  EXPECT_EQ(unique_offline_piece_id("r", ZonedMs(-5), used), "delta-r--5");
  EXPECT_TRUE(used.contains("delta-r--5"));
  // No set is passed here: the id follows from row, day start and part alone, so the same input
  // gives the same id again.
  EXPECT_EQ(offline_part_id("row-p1", ZonedMs(86'400'000), "evening"), "delta-row-p1-86400000-evening");
}

// The model slot has its task fields filled in, so that one copied by mistake would show. Only the
// assignee and the row are expected to carry over.
TEST(OfflineIds, FreshOfflineSlotIsABlockedSystemSlot) {
  Slot like = slot("task", at(0, 9), 60, SlotStatus::Started);
  like.description = "d";
  like.asana_gid = "1";
  like.deadline_at = Deadline(at(3, 0));
  like.asana_path = "p";
  like.asana_due = "2026-01-01";
  like.part_of = "t";
  like.locked = true;
  const Slot s = fresh_offline_slot(like, "delta-x", "lunch");
  EXPECT_EQ(s.id, "delta-x");
  EXPECT_EQ(s.title, "Offline");
  EXPECT_EQ(s.status, SlotStatus::Blocked);
  EXPECT_EQ(s.delta, "lunch");
  EXPECT_FALSE(s.locked);
  EXPECT_TRUE(s.description.empty() && s.asana_gid.empty() && !s.deadline_at && s.asana_path.empty() &&
              s.asana_due.empty() && s.part_of.empty());
  EXPECT_EQ(s.assignee_id, "p1");
  EXPECT_EQ(s.row_id, "row-p1");
}

// A window is an offset from midnight and a length, while a span in want is a start and an end.
// The braces look alike, so mind the difference when adding a case.
struct ExpandCase {
  const char* name;
  OfflineTemplate windows;
  ZonedMs from;
  ZonedMs to;
  std::vector<Span> want;
};

// A window may run past midnight: 20:00 plus 11 hours ends at 07:00, so the day before from has to
// be expanded too. Spans that meet at midnight join, but 09-10 and 10-11 of one day stay two.
// Before zero, the day must be rounded down, or the window at -4 h would be missed.
TEST(ExpandDailyWindows, Table) {
  const ZonedMs d{0};
  const std::vector<ExpandCase> cases{
      {"previous evening reaches into the morning", {{20 * kHour, 11 * kHour}}, d, d + kDay,
       {{d, d + 7 * kHour}, {d + 20 * kHour, d + kDay}}},
      {"evening and next morning join across midnight", {{Duration(0), 7 * kHour}, {20 * kHour, 4 * kHour}}, d, d + 2 * kDay,
       {{d, d + 7 * kHour}, {d + 20 * kHour, d + kDay + 7 * kHour}, {d + kDay + 20 * kHour, d + 2 * kDay}}},
      {"touching windows of one day stay apart", {{9 * kHour, kHour}, {10 * kHour, kHour}}, d, d + kDay,
       {{d + 9 * kHour, d + 10 * kHour}, {d + 10 * kHour, d + 11 * kHour}}},
      {"overlapping windows join", {{9 * kHour, 2 * kHour}, {10 * kHour, 2 * kHour}}, d, d + kDay,
       {{d + 9 * kHour, d + 12 * kHour}}},
      {"clipped to from and to", {{Duration(0), 11 * kHour}}, d + 7 * kHour, d + 10 * kHour, {{d + 7 * kHour, d + 10 * kHour}}},
      {"negative instants use the earlier day", {{20 * kHour, 4 * kHour}}, d - kDay, d, {{d - 4 * kHour, d}}},
      {"no windows", {}, d, d + kDay, {}},
  };
  for (const ExpandCase& c : cases) {
    EXPECT_EQ(expand_daily_windows(c.windows, c.from, c.to), c.want) << c.name;
  }
}

class BuildOfflineDeltas : public EngineTest {};

// A row without Offline is left alone even though a template is given. B stands before A on
// purpose, to show that such a row isn't sorted either.
TEST_F(BuildOfflineDeltas, EmptyAndOfflineFreeRowsComeBackUnchanged) {
  EXPECT_TRUE(build_offline_deltas(cal, {}, at(0, 0), false, kDefaultTemplate).empty());
  const std::vector<Slot> row{slot("B", at(0, 10), 60), slot("A", at(0, 9), 60)};
  EXPECT_EQ(build_offline_deltas(cal, row, at(0, 0), true, kDefaultTemplate), row);
}

// No template is passed, so nothing is added. The piece reaching the day's end becomes the evening
// and the one at its start the morning, while the slots stay in the order given.
TEST_F(BuildOfflineDeltas, WholeDayPiecesKeepTheGivenOrderWithKindsSet) {
  const std::vector<Slot> row{off("e", at(0, 20), 240), slot("A", at(0, 9), 60), off("m", at(0, 0), 7 * 60)};
  EXPECT_EQ(dump(build_offline_deltas(cal, row, at(0, 0), false, std::nullopt)),
            "Mon 20:00-Tue 00:00 e blocked evening\n"
            "Mon 09:00-10:00 A pending\n"
            "Mon 00:00-07:00 m blocked morning\n");
}

// The 11 hours from 20:00 are cut into 4 before midnight and 7 after. The first piece keeps the id
// and the second is named after the moment of the cut. The first ends exactly at from and is still
// returned.
TEST_F(BuildOfflineDeltas, CutsANightAtMidnightAndKeepsThePastPiece) {
  const std::vector<Slot> row{off("night", at(0, 20), 11 * 60)};
  EXPECT_EQ(dump(build_offline_deltas(cal, row, at(1, 0), false, std::nullopt)),
            "Mon 20:00-Tue 00:00 night blocked evening\n"
            "Tue 00:00-07:00 delta-row-p1-Tue00:00 blocked morning\n");
  // The id of the cut piece is taken already: "x" is appended until it is free.
  std::vector<Slot> taken = row;
  // The two tasks only occupy ids. They lie on Wednesday, away from the night, so they can't
  // affect the cut itself.
  taken.push_back(slot("delta-row-p1-" + std::to_string(at(1, 0).ms()), at(2, 9), 60));
  taken.push_back(slot("delta-row-p1-" + std::to_string(at(1, 0).ms()) + "x", at(2, 11), 60));
  const std::vector<Slot> out = build_offline_deltas(cal, taken, at(1, 0), false, std::nullopt);
  EXPECT_EQ(out[1].id, "delta-row-p1-" + std::to_string(at(1, 0).ms()) + "xx");
}

// With the day starting at 07:00, midnight is no day boundary, and the flag allows the join under
// the first id. Without it both pieces stay, and only the one that ends at 07:00 is the evening.
TEST_F(BuildOfflineDeltas, JoinsPiecesThatOnlyAMidnightSeparates) {
  cal.set_day_anchors("p1", {DayAnchor{ZonedMs(0), 7 * kHour}});
  const std::vector<Slot> row{off("late", at(0, 20), 240), off("early", at(1, 0), 7 * 60)};
  EXPECT_EQ(dump(build_offline_deltas(cal, row, at(0, 7), true, std::nullopt)),
            "Mon 20:00-Tue 07:00 late blocked evening\n");
  EXPECT_EQ(dump(build_offline_deltas(cal, row, at(0, 7), false, std::nullopt)),
            "Mon 20:00-Tue 00:00 late blocked lunch\n"
            "Tue 00:00-07:00 early blocked evening\n");
}

// The 8 hours from 20:00 would end on Saturday at 04:00. The piece up to midnight stays with the
// old id, and "sat", which lies wholly on the day off, disappears.
TEST_F(BuildOfflineDeltas, DropsPiecesOnDaysOff) {
  // Friday evening runs into Saturday; the Saturday piece goes.
  const std::vector<Slot> row{off("fri", at(4, 20), 8 * 60), off("sat", at(5, 12), 60)};
  EXPECT_EQ(dump(build_offline_deltas(cal, row, at(4, 0), false, std::nullopt)),
            "Fri 20:00-Sat 00:00 fri blocked evening\n");
}

struct CompleteCase {
  const char* name;
  std::vector<Slot> row;
  const char* want;
};

// The template only supplies the outer edges, and work already there limits it. The lunch of 7
// hours ends at 21:00, inside the 20:00-24:00 window, so it is stretched to midnight and no new
// slot is made. With T until 21:00, the added evening gets 3 hours instead of 4. A missing morning
// would run to 11:00 but stops at 08:00, where A starts.
TEST_F(BuildOfflineDeltas, CompletesTheDayEdgesFromTheTemplate) {
  const std::vector<CompleteCase> cases{
      {"a missing evening is added from 20:00",
       {off("m", at(0, 0), 11 * 60), off("l", at(0, 14), 60)},
       "Mon 00:00-11:00 m blocked morning\n"
       "Mon 14:00-15:00 l blocked lunch\n"
       "Mon 20:00-Tue 00:00 delta-row-p1-Mon20:00 blocked evening\n"},
      {"a last piece ending inside the evening window is stretched",
       {off("m", at(0, 0), 11 * 60), off("l", at(0, 14), 7 * 60)},
       "Mon 00:00-11:00 m blocked morning\n"
       "Mon 14:00-Tue 00:00 l blocked evening\n"},
      {"other work pushes the new evening later",
       {off("m", at(0, 0), 11 * 60), off("l", at(0, 14), 4 * 60), locked(slot("T", at(0, 18), 180))},
       "Mon 00:00-11:00 m blocked morning\n"
       "Mon 14:00-18:00 l blocked lunch\n"
       "Mon 18:00-21:00 T pending locked\n"
       "Mon 21:00-Tue 00:00 delta-row-p1-Mon21:00 blocked evening\n"},
      {"a first piece inside the morning window is stretched back to the day start",
       {off("l", at(0, 9), 6 * 60), off("e", at(0, 20), 240)},
       "Mon 00:00-15:00 l blocked morning\n"
       "Mon 20:00-Tue 00:00 e blocked evening\n"},
      {"a missing morning stops at other work",
       {slot("A", at(0, 8), 60), off("l", at(0, 14), 60), off("e", at(0, 20), 240)},
       "Mon 00:00-08:00 delta-row-p1-Mon00:00 blocked morning\n"
       "Mon 08:00-09:00 A pending\n"
       "Mon 14:00-15:00 l blocked lunch\n"
       "Mon 20:00-Tue 00:00 e blocked evening\n"},
  };
  for (const CompleteCase& c : cases) {
    EXPECT_EQ(dump(build_offline_deltas(cal, numbered(c.row), at(0, 0), false, kDefaultTemplate)), c.want) << c.name;
  }
}

// From is 12:00 and this day began at 00:00, so neither edge is added although the template has
// both.
TEST_F(BuildOfflineDeltas, NeverCompletesADayThatStartedBeforeFrom) {
  const std::vector<Slot> row{off("l", at(0, 14), 60)};
  EXPECT_EQ(dump(build_offline_deltas(cal, row, at(0, 12), false, kDefaultTemplate)),
            "Mon 14:00-15:00 l blocked lunch\n");
}

}  // namespace
}  // namespace tidemarrow
