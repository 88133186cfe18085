// The role questions decided before an operation runs, on a real database:
// the claimed admin right over a slot, removing a missed record, changing a
// person's time zone or day start.

#include "app/rights/role_decisions.hh"

#include <gtest/gtest.h>

#include <string>

#include "support/slot_command_fixture.hh"

namespace tidemarrow {
namespace {

using db::AdminClaim;
using db::MissedRecordRemoval;
using db::ZoneChange;
using testing::at_d;
using testing::slot_at;

// P (the fixture's person) belongs to department T1; "S" is P's slot and
// "M" P's missed record, "L" the slot of a person of no department, and
// "orphan" a missed record whose person is not stored.
class RoleDecisionsTest : public testing::SlotCommandTest {
 protected:
  void SetUp() override {
    sql("UPDATE assignees SET team_id = 'T1' WHERE id = 'P'");
    add_person("admin-T1", "T1", true);
    add_person("admin-T2", "T2", true);
    add_person("member-T1", "T1");
    add_person("admin-none", "", true);
    add_person("general", "", false, true);
    add_person("loner");
    Slot loner = slot_at("L", at_d(13), kHourMs);
    loner.assignee_id = "loner";
    loner.row_id = "row-loner";
    put_all({slot_at("S", at_d(9), kHourMs), slot_at("M", at_d(11), kHourMs, SlotStatus::Missed), loner,
             slot_at("orphan", at_d(15), kHourMs, SlotStatus::Missed)});
    sql("PRAGMA foreign_keys = OFF; UPDATE slots SET assignee_id = 'gone' WHERE id = 'orphan'; "
        "PRAGMA foreign_keys = ON;");
  }
};

TEST_F(RoleDecisionsTest, AClaimedAdminRightIsHeldOnlyByAnAdminOverTheSlotsPerson) {
  const struct {
    const char* acting;
    const char* slot;
    bool claimed;
    AdminClaim expect;
  } cases[] = {
      {"general", "S", true, AdminClaim::Held},
      {"general", "L", true, AdminClaim::Held},
      {"admin-T1", "S", true, AdminClaim::Held},
      // Not claimed: nothing is held, whoever acts.
      {"general", "S", false, AdminClaim::NotHeld},
      {"admin-T1", "S", false, AdminClaim::NotHeld},
      // A lead of another department, of none, a member, the owner themself.
      {"admin-T2", "S", true, AdminClaim::NotHeld},
      {"admin-none", "L", true, AdminClaim::NotHeld},
      {"member-T1", "S", true, AdminClaim::NotHeld},
      {"P", "S", true, AdminClaim::NotHeld},
      // Nobody acting, a person not stored, a slot or owner not stored.
      {"", "S", true, AdminClaim::NotHeld},
      {"ghost", "S", true, AdminClaim::NotHeld},
      {"general", "no-such-slot", true, AdminClaim::NotHeld},
      {"general", "orphan", true, AdminClaim::NotHeld},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rights::decide_admin_claim(state(), c.acting, c.slot, c.claimed), c.expect)
        << c.acting << " over " << c.slot << (c.claimed ? " claimed" : "");
  }
}

TEST_F(RoleDecisionsTest, AMissedRecordIsRemovedByTheOwnersLeadOrAClaimingGeneralAdmin) {
  const struct {
    const char* acting;
    const char* slot;
    const char* claimed_actor;
    bool claims_general_admin;
    MissedRecordRemoval expect;
  } cases[] = {
      {"admin-T1", "M", "admin-T1", false, MissedRecordRemoval::Allowed},
      {"general", "M", "general", true, MissedRecordRemoval::Allowed},
      // The stored role without the claim, or the claim without the role.
      {"general", "M", "general", false, MissedRecordRemoval::Refused},
      {"member-T1", "M", "member-T1", true, MissedRecordRemoval::Refused},
      {"admin-T2", "M", "admin-T2", false, MissedRecordRemoval::Refused},
      {"admin-none", "M", "admin-none", false, MissedRecordRemoval::Refused},
      {"member-T1", "M", "member-T1", false, MissedRecordRemoval::Refused},
      // A claim in another person's name counts for nothing.
      {"member-T1", "M", "admin-T1", false, MissedRecordRemoval::Refused},
      {"", "M", "general", true, MissedRecordRemoval::Refused},
      // Both people are looked up first, whoever acts.
      {"nobody", "M", "nobody", true, MissedRecordRemoval::UnknownPerson},
      {"member-T1", "M", "ghost", false, MissedRecordRemoval::UnknownPerson},
      {"general", "orphan", "general", true, MissedRecordRemoval::UnknownPerson},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rights::decide_missed_record_removal(state(), c.acting, c.slot, c.claimed_actor,
                                                   c.claims_general_admin),
              c.expect)
        << c.acting << " as " << c.claimed_actor << " on " << c.slot;
  }
}

TEST_F(RoleDecisionsTest, AZoneChangesForOneselfALeadOfTheDepartmentOrAClaimingGeneralAdmin) {
  const struct {
    const char* acting;
    const char* claimed_actor;
    bool claims_general_admin;
    ZoneChange expect;
  } cases[] = {
      {"P", "P", false, ZoneChange::Allowed},
      {"admin-T1", "admin-T1", false, ZoneChange::Allowed},
      {"general", "general", true, ZoneChange::Allowed},
      // The flag grants nothing without the stored role, nor the role without the flag.
      {"member-T1", "member-T1", true, ZoneChange::NotAllowed},
      {"general", "general", false, ZoneChange::NotAllowed},
      {"admin-T2", "admin-T2", false, ZoneChange::NotAllowed},
      {"member-T1", "member-T1", false, ZoneChange::NotAllowed},
      {"admin-none", "admin-none", false, ZoneChange::NotAllowed},
      // A claim in another person's name counts for nothing, the person's own included.
      {"member-T1", "P", false, ZoneChange::NotAllowed},
      {"member-T1", "general", true, ZoneChange::NotAllowed},
      {"", "", false, ZoneChange::NotAllowed},
      {"ghost", "ghost", false, ZoneChange::UnknownPerson},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rights::decide_zone_change(state(), c.acting, "P", c.claimed_actor, c.claims_general_admin), c.expect)
        << c.acting << " as " << c.claimed_actor;
  }
}

}  // namespace
}  // namespace tidemarrow
