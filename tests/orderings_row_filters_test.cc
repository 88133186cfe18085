/*
 * Tests the steps that narrow a row of slots or pull ids out of it, judged mostly by which ids
 * remain and in what order. index_slots_by_id and lookup_slots_by_id work as a pair: the first
 * builds the table, the second takes copies from it. The Offline filters decide by a slot's start,
 * and the day filter also needs a calendar to tell which working day that start falls in.
 */
#include "timeline/math/orderings/orderings_row_filters.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orderings_fixtures.hh"
#include "support/test_calendar.hh"

namespace tidemarrow {
namespace {

using namespace testing_orderings;

using Ids = std::vector<std::string>;

// Start is a template parameter so that an iso result and a string_view each reach make_slot as
// their own type. The delta is what marks the slot Offline; Blocked status alone does not, as the
// day filter's "blocked" slot shows.
template <class Start>
Slot offline_at(std::string id, Start start_at) {
  Slot s = make_slot(std::move(id), start_at);
  s.delta = "morning";
  s.status = SlotStatus::Blocked;
  return s;
}

TEST(LookupSlotsById, NumberedCopiesInRequestedOrder) {
  const SlotIndex index = index_slots_by_id({make_slot("a", "", 0), make_slot("b", "", 1), make_slot("c", "", 2)});
  // Copies are renumbered by their place in the request: b has sort_order 1 in the index and gets
  // 0.
  auto copies = lookup_slots_by_id({"b", "a", "c"}, index);
  ASSERT_TRUE(copies.ok());
  EXPECT_EQ(ids_of(*copies), (Ids{"b", "a", "c"}));
  EXPECT_EQ((*copies)[0].sort_order, 0);
  EXPECT_EQ((*copies)[1].sort_order, 1);
  EXPECT_EQ((*copies)[2].sort_order, 2);
  EXPECT_TRUE(lookup_slots_by_id({}, index)->empty());
}

TEST(LookupSlotsById, AnIdTheRowLacksFailsTheWholeStep) {
  const SlotIndex index = index_slots_by_id({make_slot("a"), make_slot("b")});
  // One unknown id among known ones is enough to fail. "A" and "a " show that ids match without
  // case folding or trimming.
  for (const Ids& ids : {Ids{"a", "x", "b"}, Ids{"A"}, Ids{"a "}}) {
    auto copies = lookup_slots_by_id(ids, index);
    ASSERT_FALSE(copies.ok());
    EXPECT_EQ(copies.error_text(), "Unknown slot id");
  }
}

TEST(IndexSlotsById, TheFirstSlotWithAnIdWins) {
  Slot first = make_slot("a", "", 7);
  const SlotIndex index = index_slots_by_id({first, make_slot("a", "", 9)});
  EXPECT_EQ(index.at("a").sort_order, 7);
}

TEST(CollectRowIds, NonEmptyRowIdsWithRepeats) {
  std::vector<Slot> slots = {make_slot("1"), make_slot("2"), make_slot("3"), make_slot("4")};
  slots[0].row_id = "r1";
  slots[2].row_id = "r2";
  slots[3].row_id = "r1";
  // Slot 2 is given no row id and drops out; r1 is listed once for each slot that has it.
  EXPECT_EQ(collect_row_ids(slots), (Ids{"r1", "r2", "r1"}));
}

TEST(RetainUnknownIds, KeepsTheSlotsTheSetLacks) {
  const std::vector<Slot> stored = {make_slot("a"), make_slot("b"), make_slot("c")};
  EXPECT_EQ(ids_of(retain_unknown_ids(stored, {"b"})), (Ids{"a", "c"}));
  EXPECT_EQ(ids_of(retain_unknown_ids(stored, {})), (Ids{"a", "b", "c"}));
}

TEST(DropOfflineFromCutoff, OnlyTheStartCounts) {
  const std::int64_t cutoff = kMonday + 8 * kHourMs;
  Slot spanning = offline_at("spanning", iso(kMonday + 7 * kHourMs));
  spanning.duration_ms = 2 * kOneHour;
  const std::vector<Slot> slots = {offline_at("from-cutoff", iso(cutoff)), spanning, offline_at("unreadable", std::string_view()),
                                   timed_slot("task", kMonday + 10 * kHourMs, kHourMs)};
  // A start exactly at the cutoff is dropped. The spanning slot runs from 07:00 to 09:00, past the
  // 08:00 cutoff, yet stays; an unreadable start counts as 0 and so lies before it.
  EXPECT_EQ(ids_of(drop_offline_from_cutoff(slots, ZonedMs(cutoff))), (Ids{"spanning", "unreadable", "task"}));
}

TEST(RetainOtherActivePieces, TaskIdDecidesWithoutALinkAndTheGidWithOne) {
  Slot edited = make_slot("t");
  const auto piece = [](std::string id, std::string part_of, SlotStatus status, std::string gid = {}) {
    Slot s = make_slot(std::move(id));
    s.part_of = std::move(part_of);
    s.status = status;
    s.asana_gid = std::move(gid);
    return s;
  };
  const std::vector<Slot> row = {
      edited,
      piece("t~1", "t", SlotStatus::Pending),
      piece("t~2", "t", SlotStatus::Return),
      piece("t~3", "t", SlotStatus::Started),
      piece("t~4", "t", SlotStatus::Done),
      piece("t~5", "t", SlotStatus::Blocked),
      piece("u", "", SlotStatus::Pending),
      piece("v", "", SlotStatus::Pending, "g"),
  };
  // Pending, Return and Started pieces of t count as active, Done and Blocked ones don't, and the
  // edited slot itself is left out.
  EXPECT_EQ(ids_of(retain_other_active_pieces(row, edited)), (Ids{"t~1", "t~2", "t~3"}));
  edited.asana_gid = "g";
  std::vector<Slot> linked = row;
  // The edited slot's own entry gets the gid too, so a missing link can't be what keeps it out.
  // The t~ pieces have no gid and no longer match.
  linked[0].asana_gid = "g";
  EXPECT_EQ(ids_of(retain_other_active_pieces(linked, edited)), (Ids{"v"}));
}

class DropOfflineOfListedDays : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so day anchors set in one test don't reach the
  // other.
  testing::TestCalendar cal;
};

TEST_F(DropOfflineOfListedDays, DropsOnlyOfflineSlotsOfListedDays) {
  Slot blocked = timed_slot("blocked", kMonday + 9 * kHourMs, kHourMs, SlotStatus::Blocked);
  const std::vector<Slot> slots = {offline_at("listed", iso(kMonday + 12 * kHourMs)), blocked,
                                   offline_at("other-day", iso(kMonday + kDayMs + 12 * kHourMs)),
                                   offline_at("unreadable", std::string_view())};
  // Without a day-start history a person's day is the plain day.
  EXPECT_EQ(ids_of(drop_offline_of_listed_days(cal, slots, {ZonedMs(kMonday)})), (Ids{"blocked", "other-day", "unreadable"}));
  // An unreadable start falls on the day of instant 0, so listing that day drops just that slot.
  EXPECT_EQ(ids_of(drop_offline_of_listed_days(cal, slots, {ZonedMs(0)})), (Ids{"listed", "blocked", "other-day"}));
  EXPECT_EQ(drop_offline_of_listed_days(cal, slots, {}).size(), 4u);
}

TEST_F(DropOfflineOfListedDays, TheDayIsThePersonsWorkingDay) {
  // A day that starts at 06:00: 05:00 on Tuesday still belongs to Monday.
  cal.set_day_anchors("p1", {DayAnchor{ZonedMs(0), 6 * kOneHour}});
  Slot early = offline_at("early", iso(kMonday + kDayMs + 5 * kHourMs));
  early.assignee_id = "p1";
  // The listed day is given by its 06:00 start. Tuesday 05:00 lies in the day that runs from
  // Monday 06:00 to Tuesday 06:00, so Monday's entry drops the slot and Tuesday's doesn't.
  EXPECT_TRUE(drop_offline_of_listed_days(cal, {early}, {ZonedMs(kMonday + 6 * kHourMs)}).empty());
  EXPECT_EQ(drop_offline_of_listed_days(cal, {early}, {ZonedMs(kMonday + kDayMs + 6 * kHourMs)}).size(), 1u);
}

TEST(CollectUserAssigneeIds, InFileOrderEmptyOnesIncluded) {
  std::vector<StoredUser> users(3);
  users[0].assignee_id = "assignee-1";
  users[2].assignee_id = "assignee-3";
  // The second user's empty id stays, so positions still match the users.
  EXPECT_EQ(collect_user_assignee_ids(users), (Ids{"assignee-1", "", "assignee-3"}));
}

}  // namespace
}  // namespace tidemarrow
