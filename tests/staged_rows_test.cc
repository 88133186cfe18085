#include "readmodel/staged_rows.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/db_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using testing::make_slot;

const ZonedMs kStagingCut = testing::zoned("2026-03-01T00:00:00.000Z");

// A row as a pass hands it over: in its order, but with slots that end
// before the cut (not shown), slots of one order out of id order, an
// Offline part under a label the calendar does not give it.
std::vector<Slot> staged_fixture_row(const std::string& row_id, int length) {
  std::vector<Slot> row;
  for (int k = 0; k < length; ++k) {
    const bool past = k % 4 == 0;
    const ZonedMs start = testing::zoned(past ? "2026-02-20T09:00:00.000Z" : "2026-03-02T06:00:00.000Z") +
                          Duration(k * 3 * kHourMs);
    Slot s = make_slot(row_id + "-slot-" + std::to_string(length - k), k % 3 == 2 ? "q" : "p", row_id);
    s.start_at = start;
    s.end_at = start + kOneHour;
    s.sort_order = k / 2;
    if (k % 5 == 2) s.delta = "Not a part";
    row.push_back(std::move(s));
  }
  return row;
}

// What a full rebuild builds of the row: its shown slots by (order, id).
std::shared_ptr<const KeptRow> rebuilt_from_file(const TeamCalendar& cal, std::vector<Slot> row) {
  std::vector<Slot*> shown;
  for (Slot& s : row) {
    if (s.end_at >= kStagingCut) shown.push_back(&s);
  }
  std::stable_sort(shown.begin(), shown.end(), [](const Slot* a, const Slot* b) {
    return std::tie(a->sort_order, a->id) < std::tie(b->sort_order, b->id);
  });
  if (shown.empty()) return nullptr;
  return build_kept_row(cal, kStagingCut, KeptComments(), shown).row;
}

// However many threads build beside the pass, each row staged is the row
// a rebuild of every row from the file builds; a row with no shown slot is
// none, and a row handed twice is built from what was handed last.
TEST(StagedRowsTest, EachRowIsTheRowARebuildFromItsStoredSlotsBuilds) {
  const std::shared_ptr<const TeamCalendar> cal = TeamCalendar::defaults();
  const KeptComments no_comments;
  for (const std::size_t threads : {1, 2, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    StagedRows staged(cal, kStagingCut, no_comments, RowTextThreads{threads, 1});
    std::map<std::string, std::vector<Slot>> want;
    for (int r = 0; r < 19; ++r) {
      const std::string row_id = "row-" + std::to_string(r);
      std::vector<Slot> row = staged_fixture_row(row_id, 2 + (r * 7) % 23);
      want[row_id] = row;
      staged.take(row_id, std::move(row));
    }
    // Only a slot from before the cut: nothing shown.
    std::vector<Slot> past = staged_fixture_row("row-past", 1);
    staged.take("row-past", past);
    // Handed again: the second content counts.
    staged.take("row-3", staged_fixture_row("row-3", 2));
    want["row-3"] = staged_fixture_row("row-3", 2);
    // Handed again with nothing shown: the row is none.
    staged.take("row-5", past);
    want.erase("row-5");
    ASSERT_TRUE(staged.finish());

    std::vector<std::string> ids;
    for (const auto& [id, row] : staged.rows()) ids.push_back(id);
    std::vector<std::string> want_ids;
    for (const auto& [id, row] : want) want_ids.push_back(id);
    EXPECT_EQ(ids, want_ids);
    for (const auto& [id, row] : want) {
      const auto found = staged.rows().find(id);
      ASSERT_NE(found, staged.rows().end()) << id;
      const std::shared_ptr<const KeptRow> expected = rebuilt_from_file(*cal, row);
      ASSERT_TRUE(found->second.row && expected) << id;
      EXPECT_EQ(found->second.row->text()->view(), expected->text()->view()) << id;
      EXPECT_EQ(found->second.row->version(), expected->version()) << id;
      EXPECT_TRUE(found->second.commented.empty()) << id;
    }
  }
}

}  // namespace
}  // namespace tidemarrow::db
