/*
 * Checks which row pick_target_row chooses: the given one if it is the person's own, otherwise the
 * person's first.
 */
#include "ops/slots/target_row.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class TargetRowTest : public SlotCommandTest {
 protected:
  // Position -3 puts row-P-first ahead of row-P, so falling back is told apart from taking the
  // given row. R is inserted directly and has no row.
  TargetRowTest() {
    add_row("row-P-first", "P", -3);
    add_person("Q");
    sql("INSERT INTO assignees (id, name, avatar_color, sort_order) VALUES ('R', 'R', '#000', 9)");
  }
  std::string pick(std::string_view person, std::optional<std::string_view> row_id) {
    auto held = state().lock();
    auto picked = pick_target_row(held.conn(), person, row_id);
    return picked.ok() ? *picked : "error: " + picked.error_text();
  }
};

TEST_F(TargetRowTest, AGivenRowCountsOnlyWhenItIsThePersons) {
  EXPECT_EQ(pick("P", "row-P"), "row-P");
  EXPECT_EQ(pick("P", "row-Q"), "row-P-first");
  EXPECT_EQ(pick("P", "nowhere"), "row-P-first");
  EXPECT_EQ(pick("P", std::nullopt), "row-P-first");
  // Another person's row is no way out for someone without rows.
  EXPECT_EQ(pick("R", "row-P"), "error: No rows");
  EXPECT_EQ(pick("nobody", std::nullopt), "error: No rows");
}

}  // namespace
}  // namespace tidemarrow::db
