#include "timeline/math/slots/resize.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

constexpr Duration kSnap = 15 * kMin;

TEST(SnapLength, NearestWholeSnapsAHalfUpNeverBelowOne) {
  struct Case {
    std::int64_t requested;
    Duration snap;
    std::int64_t expected;
  };
  const Case cases[] = {
      {3'000'000, kSnap, 2'700'000},  // 50 minutes
      {3'149'999, kSnap, 2'700'000},
      {3'150'000, kSnap, 3'600'000},  // 52.5 minutes: a half goes up
      {450'000, kSnap, 900'000},
      {449'999, kSnap, 900'000},  // rounds to none, raised to one snap
      {0, kSnap, 900'000},
      {-7'200'000, kSnap, 900'000},
      {5'399'999, kHour, 3'600'000},
      {5'400'000, kHour, 7'200'000},
      {1'000, kHour, 3'600'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snap_length(Duration(c.requested), c.snap).ms(), c.expected) << c.requested << " / " << c.snap.ms();
  }
}

struct ResizeCase {
  const char* name;
  std::vector<Slot> row;
  std::string id;
  Duration requested;
  Duration snap;
  std::string expected;
};

std::vector<ResizeCase> resize_cases() {
  return {
      {"a length on the grid", {slot("A", at(0, 9), 60)}, "A", 52 * kMin + 30 * kOneSecond, kSnap,
       "Mon 09:00-10:00 A pending\n"},
      {"a fixed slot ahead cuts the length to whole snaps before it",
       {slot("A", at(0, 9), 60), locked(slot("L", at(0, 11, 10), 60))}, "A", 3 * kHour, kSnap,
       "Mon 09:00-11:00 A pending\n"
       "Mon 11:10-12:10 L pending locked\n"},
      {"with a whole hour snap the cut is to whole hours",
       {slot("A", at(0, 9), 60), slot("B", at(0, 10, 30), 60, SlotStatus::Blocked)}, "A", 3 * kHour, kHour,
       "Mon 09:00-10:00 A pending\n"
       "Mon 10:30-11:30 B blocked\n"},
      {"less room than a snap leaves one quantum, which the pass moves past the obstacle",
       {slot("A", at(0, 9), 60), locked(slot("L", at(0, 9, 10), 60))}, "A", 3 * kHour, kSnap,
       "Mon 09:10-10:10 L pending locked\n"
       "Mon 10:10-10:25 A pending\n"},
      {"a movable slot ahead does not limit: the pass pushes it back",
       {slot("A", at(0, 9), 60), slot("B", at(0, 10), 60)}, "A", 2 * kHour, kSnap,
       "Mon 09:00-11:00 A pending\n"
       "Mon 11:00-12:00 B pending\n"},
      {"an Offline slot ahead limits pending work",
       {slot("A", at(0, 9), 60), offline("O", at(0, 11), 60)}, "A", 3 * kHour, kSnap,
       "Mon 09:00-11:00 A pending\n"
       "Mon 11:00-12:00 O blocked offline\n"},
      {"started work is not limited by an Offline slot; the pass cuts it around it",
       {slot("S", at(0, 9), 60, SlotStatus::Started), offline("O", at(0, 11), 60)}, "S", 3 * kHour, kSnap,
       "Mon 09:00-11:00 S started\n"
       "Mon 11:00-12:00 O blocked offline\n"
       "Mon 12:00-13:00 S~Mon12:00 started of S\n"},
      {"an Offline slot grows across done work but stops at a locked slot",
       {offline("O", at(0, 12), 60), slot("D", at(0, 13), 30, SlotStatus::Done), locked(slot("L", at(0, 14), 60))},
       "O", 4 * kHour, kSnap,
       "Mon 12:00-14:00 O blocked offline\n"
       "Mon 13:00-13:30 D done\n"
       "Mon 14:00-15:00 L pending locked\n"},
      {"a fixed slot starting at the same time never limits",
       {slot("A", at(0, 9), 60), locked(slot("L", at(0, 9), 30))}, "A", 2 * kHour, kSnap,
       "Mon 09:00-09:30 L pending locked\n"
       "Mon 09:30-11:30 A pending\n"},
  };
}

class ResizeSlot : public EngineTest {};

TEST_F(ResizeSlot, LaysTheRowOutAfterTheResize) {
  for (const ResizeCase& c : resize_cases()) {
    EXPECT_EQ(dump_row(resize_slot(cal, holes, c.row, c.id, c.requested, c.snap)), c.expected) << c.name;
  }
}

TEST_F(ResizeSlot, TheLimitCutsToWholeSnapsOrToTheRoomLeft) {
  struct Case {
    ZonedMs limit;
    Duration requested;
    Duration expected;
  };
  const Case cases[] = {
      {at(0, 12), 3 * kHour, 3 * kHour},           // ending exactly at the limit is no overrun
      {at(0, 11, 59), 3 * kHour, 2 * kHour},       // whole snaps only
      {at(0, 10), 3 * kHour, kHour},               // room of exactly one snap
      {at(0, 9, 59), 3 * kHour, 59 * kMin},        // less than a snap: the room itself
      {at(0, 9, 5), 3 * kHour, 15 * kMin},         // but never below one quantum
  };
  for (const Case& c : cases) {
    const std::vector<Slot> row = {slot("A", at(0, 9), 60), slot("B", c.limit, 60, SlotStatus::Reserved)};
    const std::vector<Slot> out = resize_slot(cal, holes, row, "A", c.requested, kHour);
    const auto a = std::find_if(out.begin(), out.end(), [](const Slot& s) { return s.id == "A"; });
    ASSERT_NE(a, out.end());
    EXPECT_EQ(a->duration_ms, c.expected) << day_time(c.limit);
  }
}

TEST_F(ResizeSlot, AResizedFixedSlotIsPinnedAndGivesWay) {
  // Both overlap once the done slot is raised to one quantum; the pinned
  // one gives way to the locked slot it ran into.
  const std::vector<Slot> row = {slot("D", at(0, 8), 30, SlotStatus::Done), locked(slot("L", at(0, 8, 5), 60))};
  EXPECT_EQ(dump_row(resize_slot(cal, holes, row, "D", 2 * kHour, kSnap)),
            "Mon 08:05-09:05 L pending locked\n"
            "Mon 09:05-09:20 D done\n");
  // A resized pending slot is not pinned: it is placed like any movable one.
  const std::vector<Slot> pending = {slot("P", at(0, 8), 30), locked(slot("L", at(0, 8, 5), 60))};
  EXPECT_EQ(dump_row(resize_slot(cal, holes, pending, "P", 2 * kHour, kSnap)),
            "Mon 08:05-09:05 L pending locked\n"
            "Mon 09:05-09:20 P pending\n");
}

TEST_F(ResizeSlot, AnUnknownIdOnlySortsAndRaisesLengths) {
  const std::vector<Slot> row = {with_order(slot("b", at(0, 9), 10), 1), with_order(slot("a", at(0, 12), 60), 0)};
  const std::vector<Slot> out = resize_slot(cal, holes, row, "x", 3 * kHour, kSnap);
  EXPECT_EQ(ids_of(out), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out[1].duration_ms, kOneQuantum);
  EXPECT_EQ(out[1].end_at, row[0].end_at);
}

}  // namespace
}  // namespace tidemarrow
