#include "timeline/db/delete_cancelled.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class DeleteCancelledTest : public SlotCommandTest {
 protected:
  void SetUp() override {
    sql("UPDATE assignees SET team_id = 'T1' WHERE id = 'P'");
    add_person("admin-T1", "T1", true);
    add_person("admin-T2", "T2", true);
    add_person("member-T1", "T1");
    add_person("admin-none", "", true);
    add_person("general", "", false, true);
    put_all({slot_at("M", at_d(9), kHourMs, SlotStatus::Missed), slot_at("A", at_d(11), kHourMs)});
    add_comment("c", "M");
  }
  std::string remove(std::string_view slot, std::string by, bool general_admin = false,
                     std::optional<std::string> signed_in = std::nullopt) {
    const SlotActor actor = SlotActor::person(signed_in.value_or(by));
    auto answer = db_delete_cancelled(state(), slot, by, general_admin, actor, clocks());
    return answer.ok() ? "(removed)" : answer.error_text();
  }
};

TEST_F(DeleteCancelledTest, TheDepartmentsAdminRemovesTheRecordAndItsComments) {
  EXPECT_EQ(remove("M", "admin-T1"), "(removed)");
  EXPECT_FALSE(stored("M"));
  EXPECT_FALSE(comment_slot("c"));
}

TEST_F(DeleteCancelledTest, OthersAreRefused) {
  const struct {
    const char* by;
    bool general_admin;
  } cases[] = {{"admin-T2", false}, {"member-T1", false}, {"admin-none", false}, {"member-T1", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(remove("M", c.by, c.general_admin), "Only an admin can remove a missed record") << c.by;
  }
  EXPECT_TRUE(stored("M"));
}

TEST_F(DeleteCancelledTest, AGeneralAdminNeedsTheClaimAndTheStoredRole) {
  EXPECT_EQ(remove("M", "general"), "Only an admin can remove a missed record");
  EXPECT_EQ(remove("M", "general", true), "(removed)");
}

TEST_F(DeleteCancelledTest, TheClaimedActorMustBeTheSignedInPerson) {
  EXPECT_EQ(remove("M", "admin-T1", false, "member-T1"), "Only an admin can remove a missed record");
  const SlotActor nobody{std::string()};
  auto answer = db_delete_cancelled(state(), "M", "general", true, nobody, clocks());
  EXPECT_EQ(answer.error_text(), "Only an admin can remove a missed record");
  EXPECT_TRUE(stored("M"));
}

TEST_F(DeleteCancelledTest, RefusalsInCheckOrder) {
  EXPECT_EQ(remove("ghost", "general", true), "This slot no longer exists");
  EXPECT_EQ(remove("A", "general", true), "Only a missed piece can be removed this way");
  EXPECT_EQ(remove("M", "nobody", true), "Unknown person");
  put(slot_at("orphan", at_d(15), kHourMs, SlotStatus::Missed));
  sql("PRAGMA foreign_keys = OFF; UPDATE slots SET assignee_id = 'gone' WHERE id = 'orphan'; "
      "PRAGMA foreign_keys = ON;");
  EXPECT_EQ(remove("orphan", "general", true), "Unknown person");
}

}  // namespace
}  // namespace tidemarrow::db
