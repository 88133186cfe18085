/*
 * Runs db_duplicate_slot against stored slots and checks both its answer and what the rows hold
 * afterwards. Each test puts its source slots in first, then calls the fixture's duplicate helper,
 * which turns plain strings into a SlotDrop and passes the fixed now_ along. The copy is then
 * found by reading the row back and leaving out the known source ids, because its own id is not
 * known beforehand. Refused calls are checked by their error text and by the number of slots left
 * in the table.
 */
#include "ops/slots/duplicate_slot.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class DuplicateSlotTest : public SlotCommandTest {
 protected:
  // The start goes through time_of_text, so a text that is no time can be passed in to reach the
  // "Invalid slot time" answer. Without a row_id the drop names only the person.
  Result<TimelineSnapshot> duplicate(std::string id, std::string start_at, std::string to = "P",
                                     std::optional<std::string> row_id = std::nullopt) {
    const SlotDrop drop{std::move(id), std::move(to), time_of_text(start_at), std::nullopt, std::move(row_id)};
    return db_duplicate_slot(state(), drop, nobody_signed_in(), now_, clocks());
  }
  // The slots of the row other than `source_ids`.
  std::vector<Slot> copies_in(std::string_view row_id, const std::vector<std::string>& source_ids) {
    std::vector<Slot> out;
    for (const Slot& s : row(row_id)) {
      if (std::find(source_ids.begin(), source_ids.end(), s.id) == source_ids.end()) out.push_back(s);
    }
    return out;
  }

  ZonedMs now_ = at_d(10, 5);
};

TEST_F(DuplicateSlotTest, AnySlotIsCopiedAsAPendingOrdinarySlotAndTheSourceStays) {
  Slot offline = slot_at("delta-x", at_d(12), kHourMs, SlotStatus::Blocked);
  offline.delta = "lunch";
  Slot source = locked_at("S", at_d(9, 0, -1), 30 * kMinuteMs);
  source.status = SlotStatus::Done;
  source.asana_gid = "g1";
  source.deadline_at = Deadline(at_d(18));
  source.estimate = true;
  source.description = "<p>d</p>";
  put_all({offline, source});

  ASSERT_TRUE(duplicate("S", text_d(15)).ok());
  ASSERT_TRUE(duplicate("delta-x", text_d(16)).ok());
  // The 15:00 copy of S comes first and the 16:00 copy of delta-x second.
  const std::vector<Slot> copies = copies_in("row-P", {"S", "delta-x"});
  ASSERT_EQ(copies.size(), 2u);
  const Slot& copy = copies[0];
  EXPECT_EQ(copy.id.size(), 36u);
  EXPECT_EQ(brief(copy), "15:00-15:30 " + copy.id + " pending");
  EXPECT_FALSE(copy.locked);
  EXPECT_EQ(copy.asana_gid, "g1");
  EXPECT_EQ(testing::text_of(copy.deadline_at), text_d(18));
  EXPECT_EQ(copy.description, "<p>d</p>");
  EXPECT_FALSE(copy.estimate);
  EXPECT_EQ(copies[1].delta, "");
  EXPECT_EQ(copies[1].status, SlotStatus::Pending);
  // Compares the whole slot, so a change to any compared field of the source fails here, not just
  // a moved start.
  EXPECT_EQ(*stored("S"), source);
}

TEST_F(DuplicateSlotTest, AShortSourceIsPlacedAQuarterHourLong) {
  put(slot_at("S", at_d(9), 5 * kMinuteMs));
  ASSERT_TRUE(duplicate("S", text_d(11)).ok());
  const std::vector<Slot> copies = copies_in("row-P", {"S"});
  ASSERT_EQ(copies.size(), 1u);
  // 5 minutes become 15 * 60'000 = 900'000 ms.
  EXPECT_EQ(copies[0].duration_ms.ms(), 900'000);
}

TEST_F(DuplicateSlotTest, ACopyOnAnotherPersonsRowGoesToTheTargetPersonsFirstRow) {
  add_person("Q");
  put(slot_at("S", at_d(9), kHourMs));
  // row-P belongs to P while the drop names Q, so the person decides and the row id does not.
  ASSERT_TRUE(duplicate("S", text_d(11), "Q", "row-P").ok());
  const std::vector<Slot> copies = row("row-Q");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].assignee_id, "Q");
  EXPECT_EQ(testing::text_of(copies[0].start_at), text_d(11));
}

// A past source may be copied, but the copy may not land before today
// (the zoned midnight of now, D 10:05); earlier today is fine.
TEST_F(DuplicateSlotTest, ACopyDroppedBeforeTodayIsRefusedAndNothingIsStored) {
  add_person("Q");
  const struct {
    std::string to;
    std::string start_at;
    const char* answer;
  } cases[] = {
      {"P", text_d(23, 45, -1), "You can't change the past"},
      {"Q", text_d(10, 0, -1), "You can't change the past"},
      {"P", text_d(0), "(accepted)"},
      {"Q", text_d(8), "(accepted)"},
      {"P", text_d(9, 0, 1), "(accepted)"},
  };
  for (const auto& c : cases) {
    // Accepted copies from the previous case would spoil the count below, so every case starts
    // with the source alone.
    sql("DELETE FROM slots");
    put(slot_at("S", at_d(9, 0, -2), kHourMs, SlotStatus::Done));
    auto answer = duplicate("S", c.start_at, c.to);
    EXPECT_EQ(answer.ok() ? std::string("(accepted)") : answer.error_text(), c.answer) << c.to << " " << c.start_at;
    // Two slots are the source and its copy; one means the refusal stored nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), answer.ok() ? 2 : 1) << c.start_at;
  }
}

TEST_F(DuplicateSlotTest, RefusalsInCheckOrder) {
  put(slot_at("S", at_d(9), kHourMs));
  const std::size_t lines = error_log_lines();
  EXPECT_EQ(duplicate("S", "no time").error_text(), "Invalid slot time");
  EXPECT_EQ(error_log_lines(), lines);
  // Both the person and the slot are unknown here, which shows that the person is checked first.
  EXPECT_EQ(duplicate("ghost", text_d(11), "nobody").error_text(), "Person not found");
  EXPECT_EQ(duplicate("ghost", text_d(11)).error_text(), "This slot no longer exists");
  {
    // R is inserted directly to get a person without a row. The inner block releases the lock
    // before duplicate uses the same state.
    auto held = state().lock();
    ASSERT_TRUE(held.conn()
                    .execute("INSERT INTO assignees (id, name, avatar_color, sort_order) VALUES ('R', 'R', '#0', 5)")
                    .ok());
  }
  EXPECT_EQ(duplicate("S", text_d(11), "R").error_text(), "No rows");
  // The unreadable time logged nothing; the three later refusals added one line each.
  EXPECT_EQ(error_log_lines(), lines + 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), 1);
}

}  // namespace
}  // namespace tidemarrow::db
