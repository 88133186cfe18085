// A slot command that answers a refusal has changed nothing: not the slot,
// not the other pieces of its task, not other work it stopped, not the
// open holes. The start-of-work re-plan refuses last, after the slot's
// own fields are written; all of it goes back.

#include <gtest/gtest.h>

#include "ops/slots/start_slot_from.hh"
#include "ops/slots/update_slot.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

constexpr std::string_view kOverlap = "Can't place it there — it would overlap";

class UpdateSlotRefusalsTest : public SlotCommandTest {
 protected:
  UpdateSlotRefusalsTest() {
    // The re-plan after the start of work writes, opens a hole, then refuses.
    roads_.start_of_work = [](Connection& conn, std::string_view, std::string_view, ZonedMs) -> Status {
      TRY(conn.execute("UPDATE slots SET title = 'half-way' WHERE id = 'other'"));
      conn.open_holes().add({"T"});
      return make_error(std::string(kOverlap));
    };
  }
  std::vector<std::string> holes() {
    auto held = state().lock();
    return held.conn().open_holes().ids();
  }

  OfflineRelay roads_;
};

TEST_F(UpdateSlotRefusalsTest, ARefusedStartOfWorkLeavesEverythingAsItWas) {
  put_all({slot_at("T", at_d(9), kHourMs), piece(slot_at("T~11", at_d(11), kHourMs), "T"),
           slot_at("other", at_d(14), kHourMs)});
  const std::vector<Slot> before = row("row-P");
  UpdateSlotPatch p;
  p.status = SlotStatus::Started;
  p.started_at_ms = at_d(9);
  p.title = "renamed";
  auto answer = db_update_slot(state(), "T", p, AdminClaim::NotHeld, nobody_signed_in(), at_d(9), roads_, clocks());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), kOverlap);
  EXPECT_EQ(row("row-P"), before);
  EXPECT_EQ(stored("T")->status, SlotStatus::Pending);
  EXPECT_EQ(stored("T~11")->status, SlotStatus::Pending);
  EXPECT_TRUE(holes().empty());
}

TEST_F(UpdateSlotRefusalsTest, ARefusedStartFromAMomentLeavesTheStoppedWorkRunning) {
  put_all({slot_at("running", at_d(8), 2 * kHourMs, SlotStatus::Started), slot_at("T", at_d(10), kHourMs),
           slot_at("other", at_d(14), kHourMs)});
  const std::vector<Slot> before = row("row-P");
  auto answer = db_start_slot_from(state(), "T", at_d(9), nobody_signed_in(), at_d(9), roads_, clocks());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), kOverlap);
  EXPECT_EQ(row("row-P"), before);
  EXPECT_EQ(stored("running")->status, SlotStatus::Started);
  EXPECT_TRUE(holes().empty());
}

}  // namespace
}  // namespace tidemarrow::db
