/*
 * Runs upsert_seed_people against fresh databases and compares the whole assignees table as text.
 * Two kinds of meta flag steer the outcome: without the customised flag seeded people are reset to
 * their seed values, with it only absent ones are added, and a deletion flag for a person keeps
 * that person out in both cases. The last test makes one insert fail to show that the call is all
 * or nothing.
 */
#include "store/upgrade/seed_people.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::db {
namespace {

using testing::insert_person;
using testing::must;
using testing::TestDatabase;

std::vector<std::string> people(Connection& conn) {
  std::vector<std::string> out;
  // Sorting by id after sort_order keeps the result stable on ties, and the tests use front() and
  // back() to pick out the first and last person in the list.
  auto stmt = conn.prepare(
                      "SELECT id, name, role, avatar_color, avatar_url, sort_order, team_id, lead_id, asana_gid "
                      "FROM assignees ORDER BY sort_order, id")
                  .value();
  while (*stmt.step()) {
    out.push_back(*stmt.text(0) + "|" + *stmt.text(1) + "|" + *stmt.text(2) + "|" + *stmt.text(3) + "|" +
                  *stmt.text(4) + "|" + std::to_string(*stmt.integer(5)) + "|" + *stmt.text(6) + "|" +
                  *stmt.text(7) + "|" + *stmt.text(8));
  }
  return out;
}

// The three closing bars stand for empty team_id, lead_id and asana_gid. Ids don't follow the list
// order: assignee-3 comes second and assignee-2 third.
const std::string kAna = "assignee-1|Ana|Design|#0ea5e9|/avatars/ana.jpg|0|||";
const std::string kBruno = "assignee-3|Bruno|Front-End|#3b82f6|/avatars/bruno.jpg|1|||";
const std::string kCarla = "assignee-2|Carla|Back-End|#64748b|/avatars/carla.jpg|2|||";

TEST(SeedPeopleTest, SeedListHasThreePeopleInSeedOrderWithEverythingElseEmpty) {
  const std::vector<Assignee> seeds = seed_people();
  ASSERT_EQ(seeds.size(), 3u);
  Assignee ana;
  ana.id = "assignee-1";
  ana.name = "Ana";
  ana.role = "Design";
  ana.avatar_color = "#0ea5e9";
  ana.avatar_url = "/avatars/ana.jpg";
  ana.sort_order = 0;
  // Comparing the whole struct also requires the fields not set above to hold their defaults.
  EXPECT_EQ(seeds[0], ana);
  EXPECT_EQ(seeds[1].id, "assignee-3");
  EXPECT_EQ(seeds[2].id, "assignee-2");
  EXPECT_EQ(seeds[2].sort_order, 2);
}

TEST(SeedPeopleTest, NewFileGetsTheThreeSeededPeople) {
  TestDatabase db;
  ASSERT_TRUE(upsert_seed_people(db.conn()).ok());
  EXPECT_EQ(people(db.conn()), (std::vector<std::string>{kAna, kBruno, kCarla}));
}

TEST(SeedPeopleTest, UncustomisedListIsResetToTheSeedButKeepsOtherColumns) {
  TestDatabase db;
  ASSERT_TRUE(upsert_seed_people(db.conn()).ok());
  must(db.conn(),
       "UPDATE assignees SET name = 'Anna', sort_order = 7, team_id = 't1', lead_id = 'x', asana_gid = 'g' "
       "WHERE id = 'assignee-1'");
  ASSERT_TRUE(upsert_seed_people(db.conn()).ok());
  // The name and the sort order of 7 go back to the seed, which puts Ana first again, while the
  // team, lead and Asana link survive.
  EXPECT_EQ(people(db.conn()).front(), "assignee-1|Ana|Design|#0ea5e9|/avatars/ana.jpg|0|t1|x|g");
}

TEST(SeedPeopleTest, CustomisedListOnlyGetsMissingSeededPeopleBackAtTheEnd) {
  TestDatabase db;
  ASSERT_TRUE(upsert_seed_people(db.conn()).ok());
  ASSERT_TRUE(set_meta_flag(db.conn(), meta_key::kAssigneesCustomized).ok());
  // This plain DELETE leaves no deletion flag, so Bruno counts as missing and may return.
  must(db.conn(),
       "UPDATE assignees SET name = 'Anna' WHERE id = 'assignee-1';"
       "DELETE FROM assignees WHERE id = 'assignee-3';");
  insert_person(db.conn(), "x", 3);
  insert_person(db.conn(), "y", 4);
  ASSERT_TRUE(upsert_seed_people(db.conn()).ok());
  const std::vector<std::string> now = people(db.conn());
  EXPECT_EQ(now.front(), "assignee-1|Anna|Design|#0ea5e9|/avatars/ana.jpg|0|||");
  // The remaining orders are 0, 2, 3 and 4, so Bruno gets 5, one past the highest; counting the
  // four rows would have given 4 and tied with y.
  EXPECT_EQ(now.back(), "assignee-3|Bruno|Front-End|#3b82f6|/avatars/bruno.jpg|5|||");
}

TEST(SeedPeopleTest, CustomisedEmptyListStartsTheReturningPeopleAtZero) {
  TestDatabase db;
  ASSERT_TRUE(set_meta_flag(db.conn(), meta_key::kAssigneesCustomized).ok());
  ASSERT_TRUE(upsert_seed_people(db.conn()).ok());
  // With no rows to follow, numbering starts at 0 and gives 0, 1, 2, the same as the seed.
  EXPECT_EQ(people(db.conn()), (std::vector<std::string>{kAna, kBruno, kCarla}));
}

TEST(SeedPeopleTest, PersonDeletedThroughTheSystemNeverComesBack) {
  for (const bool customized : {false, true}) {
    TestDatabase db;
    if (customized) {
      ASSERT_TRUE(set_meta_flag(db.conn(), meta_key::kAssigneesCustomized).ok());
    }
    // Her row was never inserted here, so the flag alone has to keep her out.
    ASSERT_TRUE(set_meta_flag(db.conn(), meta_key::deleted_assignee("assignee-2")).ok());
    ASSERT_TRUE(upsert_seed_people(db.conn()).ok());
    EXPECT_EQ(people(db.conn()), (std::vector<std::string>{kAna, kBruno})) << customized;
  }
}

TEST(SeedPeopleTest, FailureWritesNoneOfThem) {
  TestDatabase db;
  // Refuses the last seeded person only.
  must(db.conn(),
       "CREATE TRIGGER no_carla BEFORE INSERT ON assignees WHEN NEW.id = 'assignee-2' "
       "BEGIN SELECT RAISE(ABORT, 'no Carla'); END;");
  const Status done = upsert_seed_people(db.conn());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error_text(), "no Carla");
  // RAISE(ABORT) undoes only the statement that failed, so an empty table means the people
  // inserted by earlier statements were rolled back too.
  EXPECT_EQ(people(db.conn()), std::vector<std::string>{});
  // A transaction left open would carry over into later work on this connection.
  EXPECT_FALSE(db.conn().in_transaction());
}

}  // namespace
}  // namespace tidemarrow::db
