#include "timeline/math/pass/rows_laying.hh"

#include <gtest/gtest.h>

#include "support/scheduling_fixtures.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"

namespace tidemarrow {
namespace {

using namespace testing_rows;

class RowsLayingTest : public EngineTest {};

// Task `task`: a piece 09:00-10:00 and a later one 14:00-16:00 on `day`;
// with `inside`, other work at 12:00 in the gap, which closes a hole open
// behind the first piece.
std::vector<Slot> holed(const std::string& task, int day, bool inside) {
  std::vector<Slot> row = {slot(task, at(day, 9), 60), with_order(piece_of(slot(task + "-b", at(day, 14), 120), task), 2)};
  if (inside) row.push_back(with_order(slot(task + "-x", at(day, 12), 60), 1));
  return row;
}

// Two slots on one spot: the pass puts the second after the first.
std::vector<Slot> crowded(const std::string& id, int day) {
  return {slot(id, at(day, 9), 60), with_order(slot(id + "-2", at(day, 9), 60), 1)};
}

struct Sequential {
  std::vector<std::vector<Slot>> laid;
  std::vector<OpenHoles> left;
};

// The rows laid one after another on one thread.
Sequential lay_one_by_one(const TeamCalendar& cal, OpenHoles holes, const std::vector<std::vector<Slot>>& rows) {
  Sequential out;
  for (const auto& row : rows) {
    out.laid.push_back(schedule_in_order(cal, holes, row));
    out.left.push_back(holes);
  }
  return out;
}

// Whatever the threads and whichever rows were laid ahead, each row comes
// out as one thread laying them in order lays it, and leaves the holes as
// that does: also when a row closes a hole that a later row (holding the
// same piece again) would keep open, so that a lay-out against the holes
// as they were at the start would differ.
TEST_F(RowsLayingTest, EveryRowComesOutAsLaidOneAfterAnother) {
  struct Case {
    const char* name;
    std::vector<std::string> holes;
    std::vector<std::vector<Slot>> rows;
    // A row whose lay-out against the starting holes differs from its
    // lay-out in order: the case then shows a stale lay-out.
    int row_that_sees_a_closed_hole;
  };
  const std::vector<Case> cases = {
      {"no hole open", {}, {crowded("a", 0), holed("T", 1, false), crowded("b", 2), {}, crowded("c", 3)}, -1},
      {"the first row closes a hole a later row keeps",
       {"T"},
       {holed("T", 0, true), crowded("a", 1), holed("T", 0, false), crowded("b", 2)},
       2},
      {"two rows close two holes",
       {"T", "U"},
       {crowded("a", 0), holed("T", 1, true), holed("T", 1, false), holed("U", 2, false), holed("U", 2, true),
        holed("U", 2, false), holed("T", 1, false)},
       5},
      {"a hole kept open by every row", {"T"}, {holed("T", 0, false), crowded("a", 1), holed("T", 0, false)}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenHoles start(c.holes);
    const Sequential expected = lay_one_by_one(cal, start, c.rows);
    if (c.row_that_sees_a_closed_hole >= 0) {
      OpenHoles as_started = start;
      const auto& row = c.rows[static_cast<std::size_t>(c.row_that_sees_a_closed_hole)];
      ASSERT_NE(schedule_in_order(cal, as_started, row),
                expected.laid[static_cast<std::size_t>(c.row_that_sees_a_closed_hole)]);
    }
    for (std::size_t threads : {1, 2, 4}) {
      for (int ahead_every : {1, 2, 0}) {
        // Threads race: a few runs give each row the chance to be laid
        // ahead, taken while laid, or laid when taken.
        for (int run = 0; run < 8; ++run) {
          SCOPED_TRACE(::testing::Message() << threads << " threads, ahead every " << ahead_every << ", run " << run);
          OpenHoles holes = start;
          RowsLaying laying(cal, holes, threads);
          for (std::size_t i = 0; ahead_every > 0 && i < c.rows.size(); i += static_cast<std::size_t>(ahead_every)) {
            laying.lay_ahead(i, c.rows[i]);
          }
          for (std::size_t i = 0; i < c.rows.size(); ++i) {
            ASSERT_EQ(laying.take(i, c.rows[i], holes), expected.laid[i]) << "row " << i;
            ASSERT_EQ(holes, expected.left[i]) << "row " << i;
          }
        }
      }
    }
  }
}

TEST_F(RowsLayingTest, ThreadsAreStartedOnlyWhereTheSlotsAreWorthThem) {
  struct Case {
    std::size_t count, least_each, slots, rows, threads;
  };
  const Case cases[] = {
      {4, 2048, 30'000, 53, 4}, {4, 2048, 5'000, 53, 2}, {4, 2048, 100, 53, 1},
      {4, 2048, 30'000, 2, 2},  {1, 2048, 30'000, 53, 1}, {4, 0, 10, 53, 4},
      {4, 2048, 0, 0, 1},
  };
  for (const Case& c : cases) {
    RowLayThreads t{c.count, c.least_each};
    EXPECT_EQ(t.worth_for(c.slots, c.rows), c.threads) << c.count << " " << c.slots << " " << c.rows;
  }
}

}  // namespace
}  // namespace tidemarrow
