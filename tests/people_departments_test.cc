/*
 * Checks the department operations directly on a test database: joining, creating, renaming,
 * deleting and choosing the admin. Each call returns a snapshot or an error text, and the tests
 * then read the tables with SQL to see what was really stored. Much of the table-driven part is
 * about the order of the checks, because with several things wrong at once that order decides
 * which message the user sees. Refusals are also followed by a look at the tables, since most must
 * leave no trace.
 */
#include "ops/people/people_departments.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/people_fixture.hh"

namespace tidemarrow {
namespace {

using db::TeamMove;
using testing::add_person;
using testing::add_team;
using testing::integer_at;
using testing::meta_has;
using testing::text_at;

class Departments : public ::testing::Test {
 protected:
  // The fallback text keeps a missing value apart from the empty string, which is how no
  // department is stored.
  std::string team_of(std::string_view person) {
    return text_at(db_, "SELECT team_id FROM assignees WHERE id = ?1", person).value_or("<none>");
  }
  // COUNT yields a row even for an empty table, so the result can be read without a check.
  std::int64_t team_count() { return *integer_at(db_, "SELECT COUNT(*) FROM teams"); }

  testing::TestDatabase db_;
  // 2026-03-02 10:00 of the app zone; the stamps at 1 s after the epoch.
  db::Clocks clocks_ = testing::fixed_clocks(1'000, 1'772'445'600'000);
};

TEST_F(Departments, JoiningPutsThePersonLastAndClearsLostPosts) {
  add_team(db_, "t1", "One", 0, "a");
  add_team(db_, "t2", "Two", 1);
  add_person(db_, testing::person("a").team("t1").order(0));
  add_person(db_, testing::person("b").team("t1").order(5));
  add_person(db_, testing::person("c").team("t2").order(2));

  auto snapshot = db::db_set_assignee_team(db_.state(), "a", "t2", db::kWholeSnapshot, clocks_);
  ASSERT_TRUE(snapshot.ok()) << snapshot.error_text();
  EXPECT_EQ(team_of("a"), "t2");
  // The new place is one past the highest of all people, not just of the target department: b
  // holds 5 in t1 and c only 2 in t2, so a gets 6.
  EXPECT_EQ(integer_at(db_, "SELECT sort_order FROM assignees WHERE id = ?1", "a"), 6);
  // The department admin who left loses the post in the same change.
  EXPECT_EQ(text_at(db_, "SELECT admin_id FROM teams WHERE id = ?1", "t1"), "");
  EXPECT_TRUE(meta_has(db_, "assignees_customized"));
  EXPECT_TRUE(meta_has(db_, "updated_at"));
  ASSERT_EQ(snapshot->assignees.size(), 3u);

  // Moving into the department one already has still moves one to the end.
  ASSERT_TRUE(db::db_set_assignee_team(db_.state(), "c", "t2", db::kWholeSnapshot, clocks_).ok());
  // The highest is now the 6 that a was given, so c goes from 2 to 7.
  EXPECT_EQ(integer_at(db_, "SELECT sort_order FROM assignees WHERE id = ?1", "c"), 7);

  // No department id, or an empty one, leaves every department.
  ASSERT_TRUE(db::db_set_assignee_team(db_.state(), "b", std::nullopt, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(team_of("b"), "");
  ASSERT_TRUE(db::db_set_assignee_team(db_.state(), "c", "", db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(team_of("c"), "");
}

TEST_F(Departments, JoiningRefusesInCheckOrder) {
  add_team(db_, "t1");
  add_team(db_, "t2");
  add_person(db_, testing::person("lead").team("t1").lead_of_team());
  add_person(db_, testing::person("r1").team("t1").lead("lead"));
  add_person(db_, testing::person("solo").team("t1"));

  // Inputs that may break several rules at once; the expected text names the rule that is checked
  // first. For example, nobody and missing are both unknown, and the person is reported.
  struct Case {
    std::string person;
    std::optional<std::string> team;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"nobody", "missing", "Person not found"},
      {"solo", "missing", "This team no longer exists"},
      {"lead", "t2", "Hand the team over first: turn Admin on for one of its people"},
      // Leaving every department: reports who have one still count.
      {"lead", "", "Hand the team over first: turn Admin on for one of its people"},
  };
  for (const Case& c : cases) {
    // The operation takes a view. It points into the case's own string, which outlives the call.
    std::optional<std::string_view> team;
    if (c.team) team = *c.team;
    auto result = db::db_set_assignee_team(db_.state(), c.person, team, db::kWholeSnapshot, clocks_);
    ASSERT_FALSE(result.ok()) << c.person;
    EXPECT_EQ(result.error_text(), c.error) << c.person;
  }
  // None of the refusals moved the lead.
  EXPECT_EQ(team_of("lead"), "t1");

  // A lead whose people are all in the target department may move there.
  ASSERT_TRUE(db::db_set_assignee_team(db_.state(), "r1", "t2", db::kWholeSnapshot, clocks_).ok());
  // This works only after r1 has moved. With r1 still in t1 the same call is refused, as in the
  // table above.
  ASSERT_TRUE(db::db_set_assignee_team(db_.state(), "lead", "t2", db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(team_of("lead"), "t2");
}

TEST_F(Departments, CreatingNamesTrimsAndPlacesThePerson) {
  // The last character is the ideographic space U+3000, so trimming has to know Unicode white
  // space and not just ASCII.
  auto blank = db::db_create_team(db_.state(), " \t\u3000", std::nullopt, db::kWholeSnapshot, clocks_);
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error_text(), "A team needs a name");
  EXPECT_EQ(team_count(), 0);

  add_team(db_, "old", "Old", 4);
  ASSERT_TRUE(db::db_create_team(db_.state(), "  Design  ", std::nullopt, db::kWholeSnapshot, clocks_).ok());
  // New departments go last: the highest stored place is 4, so this one gets 5.
  EXPECT_EQ(*integer_at(db_, "SELECT sort_order FROM teams WHERE name = ?1", "Design"), 5);

  add_person(db_, testing::person("p"));
  ASSERT_TRUE(db::db_create_team(db_.state(), "Ops", "p", db::kWholeSnapshot, clocks_).ok());
  const auto ops = text_at(db_, "SELECT id FROM teams WHERE name = ?1", "Ops");
  ASSERT_TRUE(ops.has_value());
  // The id has the length of a UUID in text form.
  EXPECT_EQ(ops->size(), 36u);
  EXPECT_EQ(team_of("p"), *ops);
}

TEST_F(Departments, CreatingWithAPersonChecksThePersonFirst) {
  auto missing = db::db_create_team(db_.state(), "Ops", "nobody", db::kWholeSnapshot, clocks_);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error_text(), "Person not found");
  // An empty id is looked up like any other and not found. Only nullopt means that nobody is to be
  // placed, unlike in db_set_assignee_team, where an empty department id means none.
  auto empty = db::db_create_team(db_.state(), "Ops", "", db::kWholeSnapshot, clocks_);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error_text(), "Person not found");
  // Both calls failed before the department was added.
  EXPECT_EQ(team_count(), 0);

  // The second step's refusal leaves the new department in place, empty.
  add_team(db_, "t1");
  add_person(db_, testing::person("lead").team("t1").lead_of_team());
  add_person(db_, testing::person("r").team("t1").lead("lead"));
  auto refused = db::db_create_team(db_.state(), "Ops", "lead", db::kWholeSnapshot, clocks_);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), "Hand the team over first: turn Admin on for one of its people");
  // t1 and the new Ops. Creating and joining are not undone together, so a caller that gets this
  // error must expect the department to exist.
  EXPECT_EQ(team_count(), 2);
  EXPECT_EQ(team_of("lead"), "t1");
}

TEST_F(Departments, RenamingTrimsAndNeedsAStoredDepartment) {
  add_team(db_, "t1", "One");
  // Each call has one thing wrong: first a name of spaces for a stored department, then a good
  // name for an unknown one.
  EXPECT_EQ(db::db_rename_team(db_.state(), "t1", "   ", db::kWholeSnapshot, clocks_).error_text(), "A team needs a name");
  EXPECT_EQ(db::db_rename_team(db_.state(), "missing", "Two", db::kWholeSnapshot, clocks_).error_text(), "This team no longer exists");
  ASSERT_TRUE(db::db_rename_team(db_.state(), "t1", " Two ", db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(text_at(db_, "SELECT name FROM teams WHERE id = ?1", "t1"), "Two");
  // A rename changes no person, so the mark that people were customized stays unset.
  EXPECT_FALSE(meta_has(db_, "assignees_customized"));
}

TEST_F(Departments, DeletingRefusesInCheckOrderBeforeWritingAnything) {
  add_team(db_, "gone", "Gone", 0);
  add_team(db_, "keep", "Keep", 1);
  add_person(db_, testing::person("m1").team("gone"));
  add_person(db_, testing::person("m2").team("gone"));

  // Members are checked one after the other, and for each a target must be chosen, differ from the
  // department being deleted and exist. The first failure ends the checks.
  struct Case {
    std::string team;
    std::vector<TeamMove> moves;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing", {}, "This department no longer exists"},
      // Both members lack a target: the first member decides.
      {"gone", {}, "Choose a department for everyone in it"},
      {"gone", {{"m1", std::nullopt}, {"m2", "keep"}}, "Choose a department for everyone in it"},
      {"gone", {{"m1", "gone"}}, "Choose another department"},
      {"gone", {{"m1", "nowhere"}, {"m2", "gone"}}, "This department no longer exists"},
      // m1 is fine; m2's missing pair decides, after m1 passed every check.
      {"gone", {{"m1", "keep"}}, "Choose a department for everyone in it"},
      // Of two pairs for one member, the first counts.
      {"gone", {{"m1", "gone"}, {"m1", "keep"}, {"m2", "keep"}}, "Choose another department"},
  };
  for (const Case& c : cases) {
    auto result = db::db_delete_team(db_.state(), c.team, c.moves, db::kWholeSnapshot, clocks_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error_text(), c.error);
  }
  EXPECT_EQ(team_count(), 2);
  // In one case m1 had a valid target and only m2 failed. Finding m1 still in place shows that no
  // move is written until every member has passed.
  EXPECT_EQ(team_of("m1"), "gone");
}

TEST_F(Departments, DeletingMovesMembersAndKeepsTheirLinks) {
  add_team(db_, "gone", "Gone", 0, "m1");
  add_team(db_, "a", "A", 1);
  add_team(db_, "b", "B", 2);
  add_person(db_, testing::person("m1").team("gone").lead_of_team().order(3));
  add_person(db_, testing::person("m2").team("gone").lead("m1").order(4));
  add_person(db_, testing::person("out").team("b"));

  // The pair for out comes first although out is in b, so pairs are matched to members by id and
  // not by position.
  ASSERT_TRUE(db::db_delete_team(db_.state(), "gone", {{"out", "a"}, {"m1", "a"}, {"m2", "b"}}, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(team_count(), 2);
  EXPECT_EQ(team_of("m1"), "a");
  EXPECT_EQ(team_of("m2"), "b");
  EXPECT_EQ(team_of("out"), "b");  // a pair naming a non-member is ignored
  // No repair here: the cross-department lead link stays for now.
  EXPECT_EQ(text_at(db_, "SELECT lead_id FROM assignees WHERE id = ?1", "m2"), "m1");
  // The place in the order is kept too; joining through db_set_assignee_team would have moved m2
  // to the end.
  EXPECT_EQ(integer_at(db_, "SELECT sort_order FROM assignees WHERE id = ?1", "m2"), 4);
  EXPECT_TRUE(meta_has(db_, "assignees_customized"));

  // A department without members needs no pairs.
  add_team(db_, "empty", "Empty", 9);
  // m1 is in department a by now, so this pair without a target names a non-member and must not
  // cause a refusal.
  ASSERT_TRUE(db::db_delete_team(db_.state(), "empty", {{"m1", std::nullopt}}, db::kWholeSnapshot, clocks_).ok());
}

TEST_F(Departments, DepartmentAdminMustBeAMember) {
  add_team(db_, "t1", "One", 0);
  add_team(db_, "t2", "Two", 1);
  add_person(db_, testing::person("in").team("t1"));
  add_person(db_, testing::person("other").team("t2"));
  add_person(db_, testing::person("none"));

  EXPECT_EQ(db::db_set_department_admin(db_.state(), "missing", "in", db::kWholeSnapshot, clocks_).error_text(), "This department no longer exists");
  EXPECT_EQ(db::db_set_department_admin(db_.state(), "t1", "nobody", db::kWholeSnapshot, clocks_).error_text(), "This person no longer exists");
  EXPECT_EQ(db::db_set_department_admin(db_.state(), "t1", "other", db::kWholeSnapshot, clocks_).error_text(),
            "The department admin must be in the department");
  // Someone in no department is refused with the same text as a member of another one.
  EXPECT_EQ(db::db_set_department_admin(db_.state(), "t1", "none", db::kWholeSnapshot, clocks_).error_text(),
            "The department admin must be in the department");

  auto set = db::db_set_department_admin(db_.state(), "t1", "in", db::kWholeSnapshot, clocks_);
  ASSERT_TRUE(set.ok()) << set.error_text();
  EXPECT_EQ(text_at(db_, "SELECT admin_id FROM teams WHERE id = ?1", "t1"), "in");
  // An empty id takes the post away from the current admin.
  ASSERT_TRUE(db::db_set_department_admin(db_.state(), "t1", "", db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(text_at(db_, "SELECT admin_id FROM teams WHERE id = ?1", "t1"), "");
  // No id at all is accepted as well, even though t2 has no admin to remove.
  ASSERT_TRUE(db::db_set_department_admin(db_.state(), "t2", std::nullopt, db::kWholeSnapshot, clocks_).ok());
}

}  // namespace
}  // namespace tidemarrow
