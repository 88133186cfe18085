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
  // The other cases are shared with the page
  // (web/src/timeline/layout/cases/resizes.json). The page's preview cuts
  // this one into a 10- and a 5-minute piece around the locked slot.
  return {
      {"less room than a snap leaves one quantum, which the pass moves past the obstacle",
       {slot("A", at(0, 9), 60), locked(slot("L", at(0, 9, 10), 60))}, "A", 3 * kHour, kSnap,
       "Mon 09:10-10:10 L pending locked\n"
       "Mon 10:10-10:25 A pending\n"},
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
  // Ending at the limit, whole snaps only, one snap and less than a snap are
  // shared with the page (web/src/timeline/layout/cases/resizes.json), whose
  // preview lays this one as a 5- and a 10-minute piece.
  const Case cases[] = {
      {at(0, 9, 5), 3 * kHour, 15 * kMin},  // never below one quantum
  };
  for (const Case& c : cases) {
    const std::vector<Slot> row = {slot("A", at(0, 9), 60), slot("B", c.limit, 60, SlotStatus::Reserved)};
    const std::vector<Slot> out = resize_slot(cal, holes, row, "A", c.requested, kHour);
    const auto a = std::find_if(out.begin(), out.end(), [](const Slot& s) { return s.id == "A"; });
    ASSERT_NE(a, out.end());
    EXPECT_EQ(a->duration_ms, c.expected) << day_time(c.limit);
  }
}

TEST_F(ResizeSlot, AResizedPendingSlotIsNotPinned) {
  // That a resized done slot is pinned and gives way is shared with the page
  // (web/src/timeline/layout/cases/resizes.json); the page's preview cuts
  // the pending slot into a 5- and a 10-minute piece.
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
