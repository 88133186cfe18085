/*
 * Checks the list helpers on plain values, with no database behind them.
 */
#include "store/list_filters.hh"

#include <gtest/gtest.h>

namespace tidemarrow::db {
namespace {

using Ids = std::vector<std::string>;

TEST(ListFilters, ReorderPutsTheMovedIdsIntoTheirOwnPositionsInTheNewOrder) {
  struct Case {
    Ids current, moved, expected;
  };
  // In the first case b and d hold positions 1 and 3, and the new order d, b fills those two while
  // a and c stay. A single moved id has nothing to trade places with.
  const Case cases[] = {
      {{"a", "b", "c", "d"}, {"d", "b"}, {"a", "d", "c", "b"}},
      {{"a", "b", "c"}, {"c", "b", "a"}, {"c", "b", "a"}},
      {{"a", "b", "c"}, {}, {"a", "b", "c"}},
      {{"a", "b", "c"}, {"b"}, {"a", "b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(reorder_ids(c.current, c.moved), c.expected);
}

TEST(ListFilters, ReportsAreThoseOfTheLeadsNotYetFoundAndNotTheSoughtPerson) {
  const std::vector<PersonLead> pairs{{"a", "lead"},    {"b", ""},     {"c", "other"},
                                      {"lead", "lead"}, {"d", "lead"}, {"e", "lead"}};
  // Only a and e remain: b has no lead, c has another, lead is the sought person, and d was
  // already found.
  EXPECT_EQ(filter_reports(pairs, {"lead"}, "lead", {"d"}), (std::vector<PersonLead>{{"a", "lead"}, {"e", "lead"}}));
  EXPECT_TRUE(filter_reports(pairs, {}, "lead", {}).empty());
}

TEST(ListFilters, RepeatedNeighboursAreCutToOne) {
  EXPECT_EQ(remove_repeated({"a", "a", "b", "c", "c", "c"}), (Ids{"a", "b", "c"}));
  EXPECT_EQ(remove_repeated({}), Ids{});
}

}  // namespace
}  // namespace tidemarrow::db
