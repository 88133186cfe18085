/*
 * Checks how comments on slots are validated, added, edited, deleted and filtered by viewer,
 * running the database operations against a fresh test database for each test. The fixture stores
 * two people and two slots of "owner", and its add() always acts as "me", so authorship can be
 * told apart from slot ownership. Operations answer with a timeline snapshot or an error text; the
 * tests compare that answer and then read the table itself. Both clocks are fixed, which makes the
 * stored time stamps exact.
 */
#include "ops/people/comments.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/row_mapping.hh"
#include "support/people_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using testing::add_person;
using testing::integer_at;
using testing::text_at;

// 2026-03-02T23:30:00Z in real UTC; the app zone's clock says it is already
// the next day, but comments carry UTC.
constexpr std::int64_t kUtcNow = 1'772'494'200'000;
// Zoned time is the civil day and clock time counted in milliseconds, here 2026-03-03 00:30. It
// lies one hour and one calendar day ahead of kUtcNow, so a comment stamped from the wrong clock
// would show another date.
const std::int64_t kZonedNow = day_index_from_civil({2026, 3, 3}) * kDayMs + 30 * kMinuteMs;

class Comments : public ::testing::Test {
 protected:
  void SetUp() override {
    add_person(db_, testing::person("owner").team("t1"));
    add_person(db_, testing::person("me"));
    add_slot("s1", "owner");
    add_slot("s2", "owner");
  }

  // Inserts straight through the store, so no slot command has to work for these tests. s1 and s2
  // share the row "row-owner". A failed ASSERT here leaves only this helper, not the test that
  // called it.
  void add_slot(std::string_view id, std::string_view person) {
    auto held = db_.state().lock();
    const std::string row = "row-" + std::string(person);
    ASSERT_TRUE(db::insert_slot(held.conn(), testing::make_slot(std::string(id), std::string(person), row), row).ok());
  }
  // Without an author the operation picks one itself; an empty text is a given author and is
  // stored as such. The acting person is "me" in either case, and viewer_ decides only what the
  // answered snapshot holds.
  Result<TimelineSnapshot> add(std::string_view slot, std::string_view body,
                               std::optional<std::string_view> author = std::nullopt) {
    return db::db_add_comment(db_.state(), slot, body, author, "me", viewer_, clocks_);
  }
  std::int64_t comment_count() { return *integer_at(db_, "SELECT COUNT(*) FROM comments"); }
  // Looks at s1 only and dereferences the result, so a comment must already be stored there.
  std::string only_comment_id() { return *text_at(db_, "SELECT id FROM comments WHERE slot_id = ?1", "s1"); }

  testing::TestDatabase db_;
  db::Clocks clocks_ = testing::fixed_clocks(kUtcNow, kZonedNow);
  // The snapshots answered are whole unless a test narrows them.
  db::SnapshotViewer viewer_ = db::kWholeSnapshot;
};

TEST_F(Comments, BodiesAreTrimmedAndLimitedInBytes) {
  struct Case {
    std::string body;
    std::string result;  // the stored body, or the error
    bool ok;
  };
  // 700 characters but 2,100 bytes, so this body passes a limit of 2,000 characters and fails one
  // of 2,000 bytes.
  std::string wide;
  for (int i = 0; i < 700; ++i) wide += "\u20ac";  // three bytes each
  // The no-break space in the first body counts as blank too. The fourth body is 2,003 bytes as
  // typed and is accepted, because the limit is applied after trimming; 2,000 bytes is the longest
  // allowed and 2,001 is refused.
  const std::vector<Case> cases = {
      {" \t\r\n \u00a0", "Empty comment", false},
      {"  word  ", "word", true},
      {wide, "Comment is too long", false},
      {"  " + std::string(2'000, 'a') + "\n", std::string(2'000, 'a'), true},
      {std::string(2'001, 'a'), "Comment is too long", false},
  };
  for (const Case& c : cases) {
    auto checked = db::validate_comment_body(c.body);
    ASSERT_EQ(checked.ok(), c.ok);
    EXPECT_EQ(checked.ok() ? *checked : checked.error_text(), c.result);
  }
}

TEST_F(Comments, AddingChecksSlotThenBodyThenAuthor) {
  // Both the slot and the body are bad here, and the slot's error is the one reported.
  EXPECT_EQ(add("missing", "  ").error_text(), "Slot not found");
  EXPECT_EQ(add("s1", "  ").error_text(), "Empty comment");
  // Nobody comments in another person's name.
  EXPECT_EQ(add("s1", "hello", "owner").error_text(), "You can only act as yourself");
  // None of the three refusals may have left a row behind.
  EXPECT_EQ(comment_count(), 0);

  auto snapshot = add("s1", "  hello ");
  ASSERT_TRUE(snapshot.ok()) << snapshot.error_text();
  ASSERT_EQ(snapshot->comments.size(), 1u);
  const SlotComment& made = snapshot->comments.front();
  EXPECT_EQ(made.slot_id, "s1");
  EXPECT_EQ(made.author_id, "me");  // no author given: the person who acts, never the slot's owner
  EXPECT_EQ(made.body, "hello");
  // Comes from the UTC clock; the zoned clock would have given 2026-03-03 at 00:30.
  EXPECT_EQ(made.created_at, "2026-03-02T23:30:00.000Z");
  EXPECT_EQ(made.author_name, "");
  EXPECT_EQ(made.id.size(), 36u);

  ASSERT_TRUE(add("s2", "mine", "me").ok());
  // An explicitly empty author is accepted and stays empty, unlike a missing one, which becomes
  // "me".
  ASSERT_TRUE(add("s2", "anonymous", "").ok());
  EXPECT_EQ(text_at(db_, "SELECT author_id FROM comments WHERE body = ?1", "mine"), "me");
  EXPECT_EQ(text_at(db_, "SELECT author_id FROM comments WHERE body = ?1", "anonymous"), "");

  // With nobody acting, the slot's person stands in.
  ASSERT_TRUE(db::db_add_comment(db_.state(), "s1", "unsigned", std::nullopt, "", db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(text_at(db_, "SELECT author_id FROM comments WHERE body = ?1", "unsigned"), "owner");
}

TEST_F(Comments, EditingAndDeletingStayUnderTheirSlot) {
  ASSERT_TRUE(add("s1", "first").ok());
  const std::string id = only_comment_id();

  // Body and id are both wrong, and the body's error wins, so the text is checked before the
  // comment is looked up.
  EXPECT_EQ(db::db_update_comment(db_.state(), "s1", "missing", " ", db::kWholeSnapshot, clocks_).error_text(), "Empty comment");
  // The id exists, but under s1. Slot and comment id must match together, otherwise a comment
  // could be changed through a slot it doesn't belong to.
  EXPECT_EQ(db::db_update_comment(db_.state(), "s2", id, "moved?", db::kWholeSnapshot, clocks_).error_text(), "Comment not found");
  EXPECT_EQ(db::db_delete_comment(db_.state(), "s2", id, db::kWholeSnapshot, clocks_).error_text(), "Comment not found");
  EXPECT_EQ(text_at(db_, "SELECT body FROM comments WHERE id = ?1", id), "first");

  ASSERT_TRUE(db::db_update_comment(db_.state(), "s1", id, " second ", db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(text_at(db_, "SELECT body FROM comments WHERE id = ?1", id), "second");
  EXPECT_EQ(text_at(db_, "SELECT created_at FROM comments WHERE id = ?1", id), "2026-03-02T23:30:00.000Z");

  auto deleted = db::db_delete_comment(db_.state(), "s1", id, db::kWholeSnapshot, clocks_);
  ASSERT_TRUE(deleted.ok());
  EXPECT_TRUE(deleted->comments.empty());
  // Deleting is not silently repeatable: the second attempt finds no row and says so.
  EXPECT_EQ(db::db_delete_comment(db_.state(), "s1", id, db::kWholeSnapshot, clocks_).error_text(), "Comment not found");
}

TEST_F(Comments, CommentsGoWithTheSlotsTheViewerSees) {
  add_slot("mine", "me");
  ASSERT_TRUE(add("s1", "on theirs").ok());
  // From here add() answers with the snapshot narrowed to "me", who owns the slot "mine" but not
  // s1.
  viewer_ = "me";
  auto snapshot = add("mine", "on mine");
  ASSERT_TRUE(snapshot.ok());
  ASSERT_EQ(snapshot->comments.size(), 1u);
  EXPECT_EQ(snapshot->comments.front().slot_id, "mine");
  // The comment on s1 is missing from the answer only; both rows are still stored.
  EXPECT_EQ(comment_count(), 2);
}

}  // namespace
}  // namespace tidemarrow
