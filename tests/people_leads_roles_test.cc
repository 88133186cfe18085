/*
 * Checks how switching Admin, choosing a lead and writing a role change the assignees table.
 * People are put straight into the database, the operations run with fixed clocks, and the columns
 * are read back with SQL. Where a call is refused, its error text is compared whole, so the
 * wording is part of what is checked. Calls within a test share one database, so a later step
 * starts from what the earlier ones left.
 */
#include "ops/people/people_leads_roles.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/people_fixture.hh"

namespace tidemarrow {
namespace {

using testing::add_person;
using testing::add_team;
using testing::integer_at;
using testing::meta_has;
using testing::text_at;

class LeadsAndRoles : public ::testing::Test {
 protected:
  void SetUp() override {
    add_team(db_, "t1", "One", 0, "boss");
    add_team(db_, "t2", "Two", 1);
  }

  std::string lead(std::string_view person) {
    return text_at(db_, "SELECT lead_id FROM assignees WHERE id = ?1", person).value_or("<none>");
  }
  bool is_admin(std::string_view person) {
    return integer_at(db_, "SELECT admin FROM assignees WHERE id = ?1", person).value_or(0) != 0;
  }

  testing::TestDatabase db_;
  // 2026-03-02 10:00 of the app zone; the stamps at 1 s after the epoch.
  db::Clocks clocks_ = testing::fixed_clocks(1'000, 1'772'445'600'000);
};

// Here "old" leads the team but isn't the "boss" that t1 was created with, so turning Admin on for
// p is a handover: p takes the flag, q moves to p, and old loses the flag and reports to p.
TEST_F(LeadsAndRoles, AdminOnTakesAnOrdinaryLeadsTeamOver) {
  add_person(db_, testing::person("old").team("t1").lead_of_team());
  add_person(db_, testing::person("p").team("t1").lead("old"));
  add_person(db_, testing::person("q").team("t1").lead("old"));

  ASSERT_TRUE(db::db_set_assignee_admin(db_.state(), "p", true, db::kWholeSnapshot, clocks_).ok());
  EXPECT_TRUE(is_admin("p"));
  EXPECT_EQ(lead("p"), "");  // the old lead reported to nobody
  EXPECT_EQ(lead("q"), "p");
  EXPECT_EQ(lead("old"), "p");
  EXPECT_FALSE(is_admin("old"));
}

// The chain is boss, mid, old, with p and q under old. p steps into old's place and so inherits
// the link to mid.
TEST_F(LeadsAndRoles, TakeOverReportsWhereTheOldLeadReported) {
  add_person(db_, testing::person("boss").team("t1").lead_of_team());
  add_person(db_, testing::person("mid").team("t1").lead_of_team().lead("boss"));
  add_person(db_, testing::person("old").team("t1").lead_of_team().lead("mid"));
  add_person(db_, testing::person("p").team("t1").lead("old"));
  add_person(db_, testing::person("q").team("t1").lead("old"));

  ASSERT_TRUE(db::db_set_assignee_admin(db_.state(), "p", true, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(lead("p"), "mid");
  EXPECT_EQ(lead("old"), "p");
  EXPECT_EQ(lead("q"), "p");
  EXPECT_FALSE(is_admin("old"));
  EXPECT_TRUE(is_admin("p"));
  // A handover doesn't set this mark, whereas a role change does, as the last test checks.
  EXPECT_FALSE(meta_has(db_, "assignees_customized"));
}

// The lead above p is now the "boss" named by t1, who is not displaced: p gains the flag and stops
// reporting to boss, while q and boss stay as they were. "free" has no lead to replace.
TEST_F(LeadsAndRoles, AdminOnBesideTheDepartmentAdminOrAlone) {
  add_person(db_, testing::person("boss").team("t1").lead_of_team());
  add_person(db_, testing::person("p").team("t1").lead("boss"));
  add_person(db_, testing::person("q").team("t1").lead("boss"));
  add_person(db_, testing::person("free").team("t2"));

  ASSERT_TRUE(db::db_set_assignee_admin(db_.state(), "p", true, db::kWholeSnapshot, clocks_).ok());
  EXPECT_TRUE(is_admin("p"));
  EXPECT_EQ(lead("p"), "");
  EXPECT_EQ(lead("q"), "boss");
  EXPECT_TRUE(is_admin("boss"));

  ASSERT_TRUE(db::db_set_assignee_admin(db_.state(), "free", true, db::kWholeSnapshot, clocks_).ok());
  EXPECT_TRUE(is_admin("free"));

  // Already a lead, or already not one: nothing changes, the stamp is written.
  ASSERT_TRUE(db::db_set_assignee_admin(db_.state(), "free", true, db::kWholeSnapshot, clocks_).ok());
  ASSERT_TRUE(db::db_set_assignee_admin(db_.state(), "q", false, db::kWholeSnapshot, clocks_).ok());
  EXPECT_TRUE(meta_has(db_, "updated_at"));
}

// What blocks the switch is people who report to boss, not people in the team: clearing r's lead
// is enough, and no call moves r out of t1.
TEST_F(LeadsAndRoles, AdminOffNeedsAnEmptyTeam) {
  add_person(db_, testing::person("boss").team("t1").lead_of_team());
  add_person(db_, testing::person("r").team("t1").lead("boss"));

  EXPECT_EQ(db::db_set_assignee_admin(db_.state(), "nobody", false, db::kWholeSnapshot, clocks_).error_text(), "Person not found");
  EXPECT_EQ(db::db_set_assignee_admin(db_.state(), "boss", false, db::kWholeSnapshot, clocks_).error_text(),
            "A team always has a lead: turn Admin on for one of its people to hand the team over");
  EXPECT_TRUE(is_admin("boss"));

  ASSERT_TRUE(db::db_set_assignee_lead(db_.state(), "r", std::nullopt, db::kWholeSnapshot, clocks_).ok());
  ASSERT_TRUE(db::db_set_assignee_admin(db_.state(), "boss", false, db::kWholeSnapshot, clocks_).ok());
  EXPECT_FALSE(is_admin("boss"));
}

// The rows go through the checks in turn: the person exists, isn't their own lead, the lead
// exists, shares the team, is an admin and doesn't report back. The first row breaks two rules at
// once and must get the message for the missing person.
TEST_F(LeadsAndRoles, LeadRefusalsInCheckOrder) {
  add_person(db_, testing::person("lead1").team("t1").lead_of_team());
  add_person(db_, testing::person("plain").team("t1"));
  add_person(db_, testing::person("lead2").team("t2").lead_of_team());
  add_person(db_, testing::person("p").team("t1"));
  add_person(db_, testing::person("homeless"));
  // p isn't an admin, so db_set_assignee_lead would refuse this link. With it in place, "under"
  // passes the team and Admin checks as a lead for p and fails on the loop alone.
  add_person(db_, testing::person("under").team("t1").lead_of_team().lead("p"));
  // Stored directly: "under" reports to "p", so "p" can't report to "under".

  struct Case {
    std::string person;
    std::string lead;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"nobody", "nobody", "Person not found"},
      {"p", "p", "A person can't report to themselves"},
      {"p", "gone", "This team lead no longer exists"},
      {"homeless", "lead1", "A person can only report to a team lead of their own team"},
      // The department is checked before the lead's Admin flag.
      {"plain", "lead2", "A person can only report to a team lead of their own team"},
      {"p", "plain", "Only a team lead (admin) can have people reporting to them"},
      {"p", "under", "This team lead already reports to this person"},
  };
  for (const Case& c : cases) {
    auto result = db::db_set_assignee_lead(db_.state(), c.person, c.lead, db::kWholeSnapshot, clocks_);
    ASSERT_FALSE(result.ok()) << c.person << " -> " << c.lead;
    EXPECT_EQ(result.error_text(), c.error) << c.person << " -> " << c.lead;
  }

  ASSERT_TRUE(db::db_set_assignee_lead(db_.state(), "p", "lead1", db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(lead("p"), "lead1");
  // An empty lead clears the link with no check but the person's existence.
  ASSERT_TRUE(db::db_set_assignee_lead(db_.state(), "homeless", "", db::kWholeSnapshot, clocks_).ok());
  ASSERT_TRUE(db::db_set_assignee_lead(db_.state(), "p", std::nullopt, db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(lead("p"), "");
}

// The check walks up the lead links from the chosen lead and looks for the person edited. Read n
// from c64 gives c(64 - n), so read 64 finds c0; from c65, read 64 gives only c1 and the walk
// ends. Moving the limit by one in either direction breaks one of the two expectations.
TEST_F(LeadsAndRoles, CycleCheckFollowsAtMostSixtyFourLinks) {
  // c0 reports to nobody; c(i) reports to c(i-1). The person edited is the
  // top, "c0"; the chosen lead is the bottom of the chain.
  const auto build_chain = [&](int links) {
    // The bound is inclusive: 65 links need 66 people, c0 to c65. All are admins of t2, so the
    // team and Admin checks can't refuse first.
    for (int i = 0; i <= links; ++i) {
      const std::string id = "c" + std::to_string(i);
      add_person(db_, testing::person(id).team("t2").lead_of_team().lead(i == 0 ? "" : "c" + std::to_string(i - 1)));
    }
  };
  build_chain(65);
  // From c64, 64 reads reach c0: refused.
  EXPECT_EQ(db::db_set_assignee_lead(db_.state(), "c0", "c64", db::kWholeSnapshot, clocks_).error_text(),
            "This team lead already reports to this person");
  // From c65, c0 would be the 65th read: not followed that far, accepted.
  EXPECT_TRUE(db::db_set_assignee_lead(db_.state(), "c0", "c65", db::kWholeSnapshot, clocks_).ok());
  EXPECT_EQ(lead("c0"), "c65");
}

// The limit is 60 characters, whatever their size: sixty_wide takes 120 bytes and is accepted,
// while one more character makes 61 and is refused.
TEST_F(LeadsAndRoles, RoleIsTrimmedAndCountedInCharacters) {
  add_person(db_, testing::person("p"));
  std::string sixty_wide;
  for (int i = 0; i < 60; ++i) sixty_wide += "\u00e9";  // two bytes each
  // The stored text is compared for accepted rows only; refused rows leave it empty.
  struct Case {
    std::string role;
    bool accepted;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {std::string(60, 'r'), true, std::string(60, 'r')},
      {std::string(61, 'r'), false, ""},
      {sixty_wide, true, sixty_wide},
      {sixty_wide + "\u00e9", false, ""},
      {"  Designer \u00a0", true, "Designer"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    auto result = db::db_set_assignee_role(db_.state(), "p", c.role, db::kWholeSnapshot, clocks_);
    ASSERT_EQ(result.ok(), c.accepted) << c.role;
    if (!c.accepted) {
      EXPECT_EQ(result.error_text(), "The role is too long");
      continue;
    }
    EXPECT_EQ(text_at(db_, "SELECT role FROM assignees WHERE id = ?1", "p"), c.stored);
  }
  EXPECT_TRUE(meta_has(db_, "assignees_customized"));
  EXPECT_EQ(db::db_set_assignee_role(db_.state(), "nobody", "x", db::kWholeSnapshot, clocks_).error_text(), "Person not found");
}

}  // namespace
}  // namespace tidemarrow
