#include "ops/offline/offline_relayout_db.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "offline_fixtures.hh"
#include "store/offline_templates.hh"

namespace tidemarrow::db {
namespace {

using namespace testing_offline;

class RelaidRowTest : public EngineTest {
 protected:
  std::optional<std::vector<Slot>> relaid(const std::vector<Slot>& row) {
    return relaid_row(cal, row, at(0, 0), default_offline_template());
  }
  // Monday as the default template lays it (00-11, 14-15, 20-24) around
  // one task, with the kinds a re-lay gives the parts.
  std::vector<Slot> settled_monday() {
    std::vector<Slot> row = numbered(
        {off("m", at(0, 0), 11 * 60), slot("A", at(0, 11), 60), off("l", at(0, 14), 60), off("e", at(0, 20), 4 * 60)});
    if (std::optional<std::vector<Slot>> labelled = relaid(row)) row = numbered(std::move(*labelled));
    return row;
  }
};

// The re-lay tells a row it leaves as it is from one it changes whatever
// order the row is read in, and a kind stored wrong counts as a change.
TEST_F(RelaidRowTest, TellsARowItLeavesFromOneItChanges) {
  const struct {
    const char* name;
    std::function<void(std::vector<Slot>&)> edit;
    bool changes;
  } cases[] = {
      {"as laid, in the row's order", [](std::vector<Slot>&) {}, false},
      {"as laid, read in another order", [](std::vector<Slot>& row) { std::reverse(row.begin(), row.end()); }, false},
      {"a kind stored wrong",
       [](std::vector<Slot>& row) {
         for (Slot& s : row) {
           if (s.id == "e") s.delta = s.delta == "lunch" ? "morning" : "lunch";
         }
       },
       true},
      {"an evening that stops before the day ends",
       [](std::vector<Slot>& row) {
         for (Slot& s : row) {
           if (s.id == "e") s = place_slot(s, at(0, 20), 3 * kHour);
         }
       },
       true},
  };
  const std::vector<Slot> settled = settled_monday();
  ASSERT_FALSE(relaid(settled)) << dump(settled);
  for (const auto& c : cases) {
    std::vector<Slot> row = settled;
    c.edit(row);
    const std::optional<std::vector<Slot>> out = relaid(row);
    EXPECT_EQ(out.has_value(), c.changes) << c.name << "\n" << dump(row);
    if (out) {
      EXPECT_FALSE(relaid(*out)) << c.name << ": the re-lay settles the row\n" << dump(*out);
    }
  }
}

}  // namespace
}  // namespace tidemarrow::db
