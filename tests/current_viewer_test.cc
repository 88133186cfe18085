/*
 * Checks that the current viewer distinguishes three states: never set, a person's id, and the
 * empty text of someone signed out.
 */
#include "timeline/db/current_viewer.hh"

#include <gtest/gtest.h>

namespace tidemarrow::db {
namespace {

TEST(CurrentViewerTest, AbsentUntilSetThenAnIdOrTheEmptyText) {
  // The viewer outlives a single call, so the test first clears whatever was set before.
  reset_current_viewer_for_tests();
  EXPECT_FALSE(current_viewer().has_value());
  set_current_viewer("assignee-1");
  EXPECT_EQ(current_viewer(), "assignee-1");
  set_current_viewer("");
  ASSERT_TRUE(current_viewer().has_value());  // signed out is not "never set"
  EXPECT_EQ(*current_viewer(), "");
}

}  // namespace
}  // namespace tidemarrow::db
