/*
 * Checks editing, deleting and reordering people on a test database. The db_ functions change only
 * the database, while update_assignee and delete_assignee add the steps for linked accounts, which
 * the tests replace with small functions that record their calls or fail. Deleting takes two
 * calls: people_to_delete works out the ids, with or without reports, and db_delete_assignee
 * removes exactly that list.
 */
#include "ops/people/people_edit.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/row_mapping.hh"
#include "support/people_fixture.hh"

namespace tidemarrow {
namespace {

using testing::add_person;
using testing::add_team;
using testing::integer_at;
using testing::meta_has;
using testing::text_at;

class PeopleEdit : public ::testing::Test {
 protected:
  // Gives a person one row, one slot in it and one comment on that slot, so that a delete has
  // something to clean up. Slot ids must differ between calls, because the comment id is built
  // from them. A second call for the same person reuses the row.
  void add_work(std::string_view person, std::string_view slot_id) {
    auto held = db_.state().lock();
    const std::string row = "row-" + std::string(person);
    // A failed ASSERT only leaves this helper; the calling test goes on.
    ASSERT_TRUE(
        held.conn()
            .execute("INSERT OR IGNORE INTO person_rows (id, assignee_id, sort_order) VALUES (?1, ?2, 0)", row, person)
            .ok());
    ASSERT_TRUE(
        db::insert_slot(held.conn(), testing::make_slot(std::string(slot_id), std::string(person), row), row).ok());
    ASSERT_TRUE(held.conn()
                    .execute("INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES (?1, ?2, ?3, "
                             "'hi', '2026-01-01T00:00:00.000Z')",
                             "c-" + std::string(slot_id), slot_id, person)
                    .ok());
  }
  std::int64_t count(std::string_view sql) { return *integer_at(db_, sql); }
  bool exists(std::string_view person) {
    return text_at(db_, "SELECT id FROM assignees WHERE id = ?1", person).has_value();
  }
  // Lists everyone as id@place, so one comparison checks both the sequence and the stored numbers.
  std::vector<std::string> order() {
    auto held = db_.state().lock();
    std::vector<std::string> ids;
    // Declared after the lock, the statement is destroyed before the lock is released.
    auto stmt = held.conn().prepare("SELECT id, sort_order FROM assignees ORDER BY sort_order");
    while (*stmt->step()) ids.push_back(*stmt->text(0) + "@" + std::to_string(*stmt->integer(1)));
    return ids;
  }

  testing::TestDatabase db_;
  // 2026-03-02 10:00 of the app zone; the stamps at 1 s after the epoch.
  db::Clocks clocks_ = testing::fixed_clocks(1'000, 1'772'445'600'000);
};

TEST_F(PeopleEdit, UpdateChecksNameThenPhotoBeforeTheDatabase) {
  // Eighty characters but 160 bytes in UTF-8, which shows that the limit counts characters.
  std::string eighty_wide;
  for (int i = 0; i < 80; ++i) eighty_wide += "\u00fc";
  // Each row mends the first fault of the row before it, so the next check in line gives the
  // answer. The unknown person is found last, because the name and photo are checked without the
  // database.
  struct Case {
    std::string person;
    std::string name;
    std::optional<std::string> photo;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"nobody", " \n ", std::string(2'000'001, 'x'), "Enter a name"},
      {"nobody", eighty_wide + "a", std::string(2'000'001, 'x'), "The name is too long"},
      {"nobody", "Ana", std::string(2'000'001, 'x'), "This photo is too large"},
      {"nobody", "Ana", std::nullopt, "Person not found"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> photo;
    if (c.photo) photo = *c.photo;
    EXPECT_EQ(db::db_update_assignee(db_.state(), c.person, c.name, photo, db::kWholeSnapshot).error_text(), c.error);
  }

  add_person(db_, testing::person("p"));
  // Both values sit exactly at their limits: 80 characters once the outer spaces are trimmed, and
  // 2,000,000 bytes of photo. The cases above exceed each by one.
  ASSERT_TRUE(db::db_update_assignee(db_.state(), "p", " " + eighty_wide + " ", std::string(2'000'000, 'x'), db::kWholeSnapshot).ok());
  EXPECT_EQ(text_at(db_, "SELECT name FROM assignees WHERE id = ?1", "p"), eighty_wide);
  EXPECT_EQ(text_at(db_, "SELECT avatar_url FROM assignees WHERE id = ?1", "p")->size(), 2'000'000u);
  EXPECT_TRUE(meta_has(db_, "assignees_customized"));

  // No photo keeps the stored one; an empty one removes it.
  ASSERT_TRUE(db::db_update_assignee(db_.state(), "p", "Ana", std::nullopt, db::kWholeSnapshot).ok());
  EXPECT_EQ(text_at(db_, "SELECT avatar_url FROM assignees WHERE id = ?1", "p")->size(), 2'000'000u);
  ASSERT_TRUE(db::db_update_assignee(db_.state(), "p", "Ana", "", db::kWholeSnapshot).ok());
  EXPECT_EQ(text_at(db_, "SELECT avatar_url FROM assignees WHERE id = ?1", "p"), "");
}

TEST_F(PeopleEdit, UpdateThenRenamesTheLinkedAccounts) {
  add_person(db_, testing::person("p"));
  std::vector<std::string> renamed;
  db::PeopleAccountSteps accounts;
  // Records the arguments as one line, with a marker when no photo was given.
  accounts.rename_linked_users = [&](std::string_view id, std::string_view name,
                                     std::optional<std::string_view> photo) {
    renamed.push_back(std::string(id) + "|" + std::string(name) + "|" + std::string(photo.value_or("<keep>")));
    return Status{};
  };
  ASSERT_TRUE(db::update_assignee(db_.state(), "p", " Ana ", std::nullopt, accounts, db::kWholeSnapshot, clocks_).ok());
  // The step receives the name as the caller wrote it, spaces included, so trimming the account's
  // name is up to the step itself.
  EXPECT_EQ(renamed, (std::vector<std::string>{"p| Ana |<keep>"}));

  // A failed account step is the answer; the database change stays.
  accounts.rename_linked_users = [](std::string_view, std::string_view, std::optional<std::string_view>) {
    return Status(make_error("accounts unreadable"));
  };
  // The name has been stored by the time the account step fails, and it is not rolled back. The
  // two stores can then differ until the update is repeated.
  EXPECT_EQ(db::update_assignee(db_.state(), "p", "Bea", std::nullopt, accounts, db::kWholeSnapshot, clocks_).error_text(), "accounts unreadable");
  EXPECT_EQ(text_at(db_, "SELECT name FROM assignees WHERE id = ?1", "p"), "Bea");
}

TEST_F(PeopleEdit, ReportsComeLevelByLevelAndSurviveLoops) {
  add_person(db_, testing::person("top"));
  add_person(db_, testing::person("deep").lead("mid2"));
  add_person(db_, testing::person("mid1").lead("top"));
  add_person(db_, testing::person("mid2").lead("top"));
  add_person(db_, testing::person("low").lead("mid1"));
  add_person(db_, testing::person("x").lead("y"));
  add_person(db_, testing::person("y").lead("x"));

  // reports_of takes a connection and not the database state, so the caller holds the lock around
  // it.
  auto held = db_.state().lock();
  // First the direct reports, then theirs. Deep comes before low although its lead mid2 comes
  // after mid1, so a level is not grouped by lead.
  EXPECT_EQ(*db::reports_of(held.conn(), "top"), (std::vector<std::string>{"mid1", "mid2", "deep", "low"}));
  // x and y lead each other. The walk must stop when it is back at the start, and the starting
  // person is not part of the result.
  EXPECT_EQ(*db::reports_of(held.conn(), "x"), (std::vector<std::string>{"y"}));
  EXPECT_TRUE(db::reports_of(held.conn(), "low")->empty());
}

TEST_F(PeopleEdit, DeletingAloneLeavesReportsUnlinked) {
  add_team(db_, "t1", "One", 0, "lead");
  add_person(db_, testing::person("lead").team("t1").lead_of_team());
  add_person(db_, testing::person("r").team("t1").lead("lead"));
  add_work("lead", "s1");
  add_work("r", "s2");

  // With false the list holds just the person, even though r reports to them.
  auto ids = db::people_to_delete(db_.state(), "lead", false);
  ASSERT_TRUE(ids.ok());
  ASSERT_EQ(*ids, (std::vector<std::string>{"lead"}));
  ASSERT_TRUE(db::db_delete_assignee(db_.state(), *ids, db::kWholeSnapshot).ok());
  EXPECT_FALSE(exists("lead"));
  // The link is emptied, so r doesn't point to someone who no longer exists.
  EXPECT_EQ(text_at(db_, "SELECT lead_id FROM assignees WHERE id = ?1", "r"), "");
  EXPECT_EQ(text_at(db_, "SELECT admin_id FROM teams WHERE id = ?1", "t1"), "");
  // Of the slots, comments and rows made by add_work, only those of r remain.
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM comments"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM person_rows"), 1);
  EXPECT_TRUE(meta_has(db_, "assignees_customized"));
  // s2 is still stored, so the mark is not set. The next test deletes the last slot and expects
  // it.
  EXPECT_FALSE(meta_has(db_, "slots_cleared"));
  EXPECT_FALSE(meta_has(db_, "deleted_assignee:lead"));
}

TEST_F(PeopleEdit, DeletingWithReportsTakesTheWholeSubtree) {
  add_person(db_, testing::person("assignee-2"));
  add_person(db_, testing::person("a").lead("assignee-2"));
  add_person(db_, testing::person("b").lead("a"));
  add_person(db_, testing::person("c").lead("b"));
  add_person(db_, testing::person("keep"));
  add_work("b", "s1");

  EXPECT_EQ(db::people_to_delete(db_.state(), "nobody", true).error_text(), "Person not found");
  auto ids = db::people_to_delete(db_.state(), "assignee-2", true);
  // The person comes first and then the chain below, level by level.
  ASSERT_EQ(*ids, (std::vector<std::string>{"assignee-2", "a", "b", "c"}));

  // One unknown id refuses the whole list.
  EXPECT_EQ(db::db_delete_assignee(db_.state(), {"a", "ghost"}, db::kWholeSnapshot).error_text(), "Person not found");
  // a stands before the unknown id in the list and is still there, so nothing is deleted until all
  // ids are found.
  EXPECT_TRUE(exists("a"));

  ASSERT_TRUE(db::db_delete_assignee(db_.state(), *ids, db::kWholeSnapshot).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM assignees"), 1);
  EXPECT_TRUE(meta_has(db_, "deleted_assignee:assignee-2"));
  // Both were deleted in the same call, yet only assignee-2 leaves a mark; being deleted is not
  // enough for one.
  EXPECT_FALSE(meta_has(db_, "deleted_assignee:a"));
  EXPECT_TRUE(meta_has(db_, "slots_cleared"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM comments"), 0);
}

TEST_F(PeopleEdit, DeleteCommandRefusesTheActingPersonsOwnProfile) {
  add_person(db_, testing::person("lead"));
  add_person(db_, testing::person("me").lead("lead"));
  add_person(db_, testing::person("other").lead("lead"));
  std::vector<std::string> removed;
  db::PeopleAccountSteps accounts;
  accounts.remove_linked_users = [&](std::string_view id) {
    removed.emplace_back(id);
    return Status{};
  };

  // The person named is lead, but me is among the reports that would go too. The protection
  // therefore has to look at the whole list and not just at the id given.
  EXPECT_EQ(db::delete_assignee(db_.state(), "lead", true, "me", accounts, db::kWholeSnapshot, clocks_).error_text(), db::kCantDeleteOwnProfile);
  EXPECT_EQ(count("SELECT COUNT(*) FROM assignees"), 3);
  // The refusal comes before any account is touched.
  EXPECT_TRUE(removed.empty());

  ASSERT_TRUE(db::delete_assignee(db_.state(), "lead", true, "someone-else", accounts, db::kWholeSnapshot, clocks_).ok());
  // The account step runs once for each deleted person, in the order of people_to_delete.
  EXPECT_EQ(removed, (std::vector<std::string>{"lead", "me", "other"}));
}

TEST_F(PeopleEdit, ReorderTradesPlacesAmongTheListedPositions) {
  for (int i = 0; i < 5; ++i)
    add_person(db_, testing::person(std::string(1, static_cast<char>('A' + i))).order(i * 10));
  // D and B hold the second and fourth positions, so these two are shared out in the order given:
  // D takes the second and B the fourth. The unknown X and the repeated D are skipped, and A, C
  // and E stay put. Afterwards all places are numbered from 0 without gaps.
  ASSERT_TRUE(db::db_reorder_assignees(db_.state(), {"D", "B", "X", "D"}, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(order(), (std::vector<std::string>{"A@0", "D@1", "C@2", "B@3", "E@4"}));
  EXPECT_TRUE(meta_has(db_, "assignees_customized"));

  // Keeps the sequence but opens gaps: 0, 7, 14, 21, 28. The next call lists no known person, and
  // still the places are numbered 0 to 4 again.
  testing::run_sql(db_, "UPDATE assignees SET sort_order = sort_order * 7");
  ASSERT_TRUE(db::db_reorder_assignees(db_.state(), {"nobody"}, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(order(), (std::vector<std::string>{"A@0", "D@1", "C@2", "B@3", "E@4"}));
}

}  // namespace
}  // namespace tidemarrow
