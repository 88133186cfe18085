#include "readmodel/kept_row_building.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/row_versions.hh"
#include "support/db_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using testing::make_slot;

const ZonedMs kCut = testing::zoned("2026-03-01T00:00:00.000Z");

// Rows of many lengths (none empty), two people to a row, Offline parts
// stored under a label the calendar does not give them, a title that
// needs escaping.
std::vector<std::vector<Slot>> sample_rows() {
  std::vector<std::vector<Slot>> rows;
  for (int r = 0; r < 37; ++r) {
    std::vector<Slot> row;
    const std::string row_id = "row-" + std::to_string(r);
    for (int k = 0; k < 1 + (r * 7) % 23; ++k) {
      const ZonedMs start = testing::zoned("2026-03-02T06:00:00.000Z") + Duration(k * 3 * kHourMs);
      Slot s = make_slot(row_id + "-slot-" + std::to_string(k), k % 4 == 3 ? "q" : "p", row_id);
      s.start_at = start;
      s.end_at = start + kOneHour;
      s.sort_order = k;
      if (k % 5 == 2) s.delta = "Not a part";
      if (k % 6 == 1) s.title = "Line \"one\"\nand two";
      row.push_back(std::move(s));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<RowToBuild> to_build(std::vector<std::vector<Slot>>& rows) {
  std::vector<RowToBuild> out;
  for (std::vector<Slot>& row : rows) {
    RowToBuild r{row.front().row_id, {}};
    for (Slot& s : row) r.slots.push_back(&s);
    out.push_back(std::move(r));
  }
  return out;
}

void expect_same_row(const KeptRow& got, const KeptRow& want, const std::string& what) {
  EXPECT_EQ(got.text()->view(), want.text()->view()) << what;
  EXPECT_EQ(got.version(), want.version()) << what;
  ASSERT_EQ(got.runs().size(), want.runs().size()) << what;
  for (std::size_t i = 0; i < want.runs().size(); ++i) {
    EXPECT_EQ(got.runs()[i].person_id, want.runs()[i].person_id) << what;
    EXPECT_EQ(got.runs()[i].begin, want.runs()[i].begin) << what;
    EXPECT_EQ(got.runs()[i].end, want.runs()[i].end) << what;
  }
  ASSERT_TRUE(got.prints() && want.prints()) << what;
  ASSERT_EQ(got.prints()->size(), want.prints()->size()) << what;
  for (std::size_t i = 0; i < want.prints()->size(); ++i) {
    const KeptRow::Print& g = (*got.prints())[i];
    const KeptRow::Print& w = (*want.prints())[i];
    EXPECT_TRUE(g.same(w) && g.begin == w.begin) << what << ", slot " << i;
  }
}

// However the rows are spread over threads, each comes back in its place
// as one thread builds it alone: its text, version, runs and prints, and
// its slots labelled the same.
TEST(KeptRowBuildingTest, RowsBuiltOnSeveralThreadsAreTheRowsOneThreadBuilds) {
  const std::shared_ptr<const TeamCalendar> cal = TeamCalendar::defaults();
  const KeptComments no_comments;
  std::vector<std::vector<Slot>> alone_rows = sample_rows();
  std::vector<BuiltRow> alone;
  for (RowToBuild& r : to_build(alone_rows)) alone.push_back(build_kept_row(*cal, kCut, no_comments, r.slots));

  const struct {
    const char* what;
    RowTextThreads threads;
  } cases[] = {
      {"one thread", {1, 1}},
      {"two threads", {2, 1}},
      {"four threads", {4, 1}},
      {"more threads than rows", {64, 1}},
      {"too few slots for another thread", {4, 100000}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<Slot>> rows = sample_rows();
    const std::vector<RowToBuild> building = to_build(rows);
    // Each row is handed on once, in order, with its slots as labelled.
    std::vector<BuiltRow> built;
    build_kept_rows(*cal, kCut, no_comments, building, c.threads, [&](const RowToBuild& row, BuiltRow b) {
      const std::size_t i = built.size();
      ASSERT_LT(i, alone_rows.size()) << c.what;
      EXPECT_EQ(row.row_id, building[i].row_id) << c.what;
      std::vector<Slot> labelled;
      for (const Slot* s : row.slots) labelled.push_back(*s);
      EXPECT_EQ(labelled, alone_rows[i]) << c.what << ": the slots as labelled, row " << i;
      built.push_back(std::move(b));
    });
    ASSERT_EQ(built.size(), alone.size()) << c.what;
    for (std::size_t i = 0; i < alone.size(); ++i) {
      ASSERT_TRUE(built[i].row) << c.what;
      expect_same_row(*built[i].row, *alone[i].row, std::string(c.what) + ", row " + std::to_string(i));
    }
  }
}

// The version names the slots as stored, before their parts are labelled
// where they lie; the text shows them labelled.
TEST(KeptRowBuildingTest, TheVersionNamesTheStoredSlotsAndTheTextTheLabelledOnes) {
  const std::shared_ptr<const TeamCalendar> cal = TeamCalendar::defaults();
  const std::vector<Slot> stored = sample_rows()[3];
  std::vector<Slot> row = stored;
  std::vector<Slot*> slots;
  std::vector<const Slot*> as_stored;
  for (Slot& s : row) slots.push_back(&s);
  for (const Slot& s : stored) as_stored.push_back(&s);
  const BuiltRow built = build_kept_row(*cal, kCut, KeptComments(), slots);
  EXPECT_EQ(built.row->version(), row_version(kCut, as_stored));
  ASSERT_NE(row, stored) << "the fixture stores a part under a label the calendar does not give it";
  std::string text;
  for (const Slot& s : row) {
    if (!text.empty()) text += ',';
    write_json(text, s);
  }
  EXPECT_EQ(built.row->text()->view(), text);
}

}  // namespace
}  // namespace tidemarrow::db
