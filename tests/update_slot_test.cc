#include "ops/slots/update_slot.hh"

#include <gtest/gtest.h>

#include "support/slot_command_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

class UpdateSlotTest : public SlotCommandTest {
 protected:
  Result<TimelineSnapshot> update(std::string_view id, const UpdateSlotPatch& patch,
                                  AdminClaim admin = AdminClaim::NotHeld) {
    return db_update_slot(state(), id, patch, admin, nobody_signed_in(), now_, roads_, clocks());
  }
  std::string refusal_of(std::string_view id, const UpdateSlotPatch& patch) {
    auto answer = update(id, patch);
    return answer.ok() ? std::string("(accepted)") : answer.error_text();
  }
  static UpdateSlotPatch resize(std::int64_t ms, std::optional<std::int64_t> snap = 900'000) {
    UpdateSlotPatch p;
    p.duration_ms = Duration(ms);
    if (snap) p.snap_ms = Duration(*snap);
    return p;
  }

  ZonedMs now_ = at_d(8);
  OfflineRelay roads_;
};

TEST_F(UpdateSlotTest, SnapLengthIsHeldToAQuarterHourUpToADay) {
  const struct {
    std::optional<std::int64_t> snap;
    std::int64_t length;
  } cases[] = {{std::nullopt, 86'400'000}, {0, 900'000},          {-5, 900'000},
               {1'000'000, 900'000},       {1'800'000, 1'800'000}, {100'000'000, 86'400'000}};
  for (const auto& c : cases) {
    UpdateSlotPatch p;
    if (c.snap) p.snap_ms = Duration(*c.snap);
    EXPECT_EQ(snap_length_of(p).ms(), c.length) << c.snap.value_or(-1);
  }
}

TEST_F(UpdateSlotTest, AResizeSnapsToTheGrid) {
  const struct {
    std::int64_t asked;
    std::int64_t stored;
  } cases[] = {{3'000'000, 2'700'000}, {3'150'000, 3'600'000}, {0, 900'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    sql("DELETE FROM slots");
    put(slot_at("A", at_d(9), kHourMs));
    auto answer = update("A", resize(c.asked));
    ASSERT_TRUE(answer.ok()) << answer.error_text();
    EXPECT_EQ(stored("A")->duration_ms.ms(), c.stored);
    EXPECT_EQ(testing::text_of(stored("A")->start_at), text_d(9));
  }
}

TEST_F(UpdateSlotTest, AnUnknownSlotIsRefusedAndLogged) {
  const std::size_t lines = error_log_lines();
  UpdateSlotPatch p;
  p.title = "x";
  EXPECT_EQ(refusal_of("ghost", p), "Slot not found");
  EXPECT_EQ(error_log_lines(), lines + 1);
  EXPECT_NE(last_error_log_line().find("[db] Slot not found"), std::string::npos);
}

TEST_F(UpdateSlotTest, RefusalsComeInCheckOrder) {
  Slot linked = slot_at("linked", at_d(9), kHourMs);
  linked.asana_gid = "g1";
  Slot yesterday_missed = slot_at("old-missed", at_d(9, 0, -1), kHourMs, SlotStatus::Missed);
  yesterday_missed.locked = true;
  Slot missed = slot_at("missed", at_d(12), kHourMs, SlotStatus::Missed);
  Slot locked_missed = slot_at("locked-missed", at_d(14), kHourMs, SlotStatus::Missed);
  locked_missed.locked = true;
  put_all({linked, yesterday_missed, missed, locked_missed, locked_at("locked", at_d(18), kHourMs)});

  UpdateSlotPatch done;
  done.status = SlotStatus::Done;
  done.duration_ms = Duration(5);
  UpdateSlotPatch status;
  status.status = SlotStatus::Pending;
  UpdateSlotPatch lock;
  lock.locked = false;

  EXPECT_EQ(refusal_of("linked", done), "Asana tasks are completed in Asana");
  EXPECT_EQ(refusal_of("old-missed", resize(kHourMs)), "You can't change the past");
  EXPECT_EQ(refusal_of("missed", status), "A missed piece is a record: it can't change");
  EXPECT_EQ(refusal_of("missed", lock), "A missed piece is a record: it can't change");
  EXPECT_EQ(refusal_of("missed", resize(kHourMs)), "A missed piece can't be moved or resized");
  EXPECT_EQ(refusal_of("locked-missed", resize(kHourMs)), "This slot is locked");
  EXPECT_EQ(refusal_of("locked", resize(kHourMs)), "This slot is locked");
  EXPECT_EQ(stored("locked")->duration_ms.ms(), kHourMs);
}

TEST_F(UpdateSlotTest, ARowlessSlotIsEditedAsAMemberOfTheEmptyRow) {
  Slot rowless = slot_at("rowless", at_d(9), kHourMs);
  rowless.row_id = "";
  put(rowless);
  UpdateSlotPatch p;
  p.title = "renamed";
  ASSERT_TRUE(update("rowless", p).ok());
  EXPECT_EQ(stored("rowless")->title, "renamed");
}

TEST_F(UpdateSlotTest, CompletingAnAsanaSlotThatIsDoneAlreadyPasses) {
  Slot linked = slot_at("linked", at_d(9), kHourMs, SlotStatus::Done);
  linked.asana_gid = "g1";
  put(linked);
  UpdateSlotPatch p;
  p.status = SlotStatus::Done;
  p.title = "still done";
  ASSERT_TRUE(update("linked", p).ok());
  EXPECT_EQ(stored("linked")->title, "still done");
}

TEST_F(UpdateSlotTest, TheEstimateIsClearedEvenWhenThePastRefusesTheResize) {
  Slot old = slot_at("E", at_d(9, 0, -1), kHourMs);
  old.estimate = true;
  Slot later = piece(slot_at("E~2", at_d(9, 0, -1) + Duration(2 * kHourMs), kHourMs), "E");
  later.estimate = true;
  Slot other = slot_at("F", at_d(15), kHourMs);
  other.estimate = true;
  put_all({old, later, other});
  EXPECT_EQ(refusal_of("E", resize(2 * kHourMs)), "You can't change the past");
  EXPECT_FALSE(stored("E")->estimate);
  EXPECT_FALSE(stored("E~2")->estimate);
  EXPECT_TRUE(stored("F")->estimate);
}

TEST_F(UpdateSlotTest, ASlotRunningAcrossMidnightMayBeResizedWhileItRuns) {
  put(slot_at("night", at_d(22, 0, -1), 4 * kHourMs, SlotStatus::Started));
  now_ = at_d(1);
  ASSERT_TRUE(update("night", resize(5 * kHourMs, kHourMs)).ok());
  EXPECT_EQ(stored("night")->duration_ms.ms(), 5 * kHourMs);
  now_ = at_d(3);
  EXPECT_EQ(refusal_of("night", resize(6 * kHourMs, kHourMs)), "You can't change the past");
}

TEST_F(UpdateSlotTest, ThePatchsNowTakesThePlaceOfTheCommandsClock) {
  put(slot_at("night", at_d(22, 0, -1), 4 * kHourMs, SlotStatus::Started));
  now_ = at_d(3);
  UpdateSlotPatch p = resize(5 * kHourMs, kHourMs);
  p.now_ms = at_d(1);
  EXPECT_TRUE(update("night", p).ok());
}

TEST_F(UpdateSlotTest, ReorderToIndexIsHeldInsideTheRow) {
  put_all({slot_at("A", at_d(9), kHourMs), slot_at("B", at_d(10), kHourMs), slot_at("C", at_d(11), kHourMs)});
  sql("UPDATE slots SET sort_order = CASE id WHEN 'A' THEN 0 WHEN 'B' THEN 1 ELSE 2 END");
  UpdateSlotPatch p;
  p.reorder_to_index = 99;
  p.sort_order = 42;  // not applied: the road stores the row only
  ASSERT_TRUE(update("A", p).ok());
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"09:00-10:00 B pending", "10:00-11:00 C pending",
                                                        "11:00-12:00 A pending"}));
  const std::vector<Slot> slots = row("row-P");
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].sort_order, static_cast<std::int64_t>(i));

  p.reorder_to_index = -5;
  ASSERT_TRUE(update("A", p).ok());
  // Packed from the moved slot's own start.
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"11:00-12:00 A pending", "12:00-13:00 B pending",
                                                        "13:00-14:00 C pending"}));
}

TEST_F(UpdateSlotTest, ATailMoveShiftsTheSlotAndTheWorkBehindIt) {
  put_all({slot_at("A", at_d(9), kHourMs), slot_at("B", at_d(10), kHourMs)});
  sql("UPDATE slots SET sort_order = 1 WHERE id = 'B'");
  UpdateSlotPatch p;
  p.tail_start_at = at_d(9, 40);
  p.snap_ms = Duration(900'000);
  p.title = "not applied";
  ASSERT_TRUE(update("A", p).ok());
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"09:45-10:45 A pending", "10:45-11:45 B pending"}));
  EXPECT_EQ(stored("A")->title, "Task A");
}

TEST_F(UpdateSlotTest, AnEdgeOnAnOrdinarySlotOnlyBringsTheTimeRules) {
  put(slot_at("A", at_d(9), kHourMs));
  put(locked_at("L", at_d(12), kHourMs));
  UpdateSlotPatch p;
  p.edge = "right";
  p.title = "renamed";
  ASSERT_TRUE(update("A", p).ok());
  EXPECT_EQ(stored("A")->title, "renamed");
  EXPECT_EQ(refusal_of("L", p), "This slot is locked");
}

TEST_F(UpdateSlotTest, TheDeadlineIsStoredNormalisedOrClearedOrRefused) {
  put(slot_at("A", at_d(9), kHourMs));
  UpdateSlotPatch p;
  p.deadline_at = deadline_of_text("2030-01-09T12:00:00+01:00");
  ASSERT_TRUE(update("A", p).ok());
  EXPECT_EQ(testing::text_of(stored("A")->deadline_at), "2030-01-09T11:00:00.000Z");

  p.deadline_at = deadline_of_text(" 2030-01-09T12:00:00Z");
  EXPECT_EQ(refusal_of("A", p), "Invalid due date");
  EXPECT_EQ(testing::text_of(stored("A")->deadline_at), "2030-01-09T11:00:00.000Z");

  p.deadline_at = deadline_of_text(" \t ");
  ASSERT_TRUE(update("A", p).ok());
  EXPECT_EQ(testing::text_of(stored("A")->deadline_at), "");
}

TEST_F(UpdateSlotTest, ADeadlineRefusalWritesNoOtherField) {
  put(slot_at("A", at_d(9), kHourMs));
  UpdateSlotPatch p;
  p.title = "renamed";
  p.deadline_at = deadline_of_text("soon");
  EXPECT_EQ(refusal_of("A", p), "Invalid due date");
  EXPECT_EQ(stored("A")->title, "Task A");
}

// T: pieces 09-10, 11-12 and 13-14 around locked slots at 10 and 12.
class CompletionTest : public UpdateSlotTest {
 protected:
  void SetUp() override {
    put_all({slot_at("T", at_d(9), kHourMs), locked_at("L1", at_d(10), kHourMs),
             piece(slot_at("T~11", at_d(11), kHourMs), "T"), locked_at("L2", at_d(12), kHourMs),
             piece(slot_at("T~13", at_d(13), kHourMs), "T")});
    add_comment("c-first", "T");
    add_comment("c-middle", "T~11");
    add_comment("c-last", "T~13");
  }
  static UpdateSlotPatch done_at(std::optional<ZonedMs> at) {
    UpdateSlotPatch p;
    p.status = SlotStatus::Done;
    p.done_at_ms = at;
    return p;
  }
};

TEST_F(CompletionTest, CompletingThroughTheFirstPieceFoldsWhatBeganAndDropsWhatLayAhead) {
  now_ = at_d(11, 30);
  ASSERT_TRUE(update("T", done_at(at_d(11, 30))).ok());
  // The begun pieces are folded into T, laid to end at the completion and
  // pushed clear of the locked slot before it.
  EXPECT_EQ(layout("row-P"), (std::vector<std::string>{"10:00-11:00 L1 pending", "11:00-11:30 T done",
                                                        "12:00-13:00 L2 pending"}));
  EXPECT_FALSE(stored("T~11"));
  EXPECT_FALSE(stored("T~13"));
  EXPECT_EQ(comment_slot("c-middle"), "T");
  EXPECT_EQ(comment_slot("c-last"), "T");
  EXPECT_EQ(integer("SELECT done_at FROM slots WHERE id = ?1", "T"), at_d(11, 30).ms());
}

TEST_F(CompletionTest, DoneWithoutAMomentChangesThisSlotOnly) {
  ASSERT_TRUE(update("T~11", done_at(std::nullopt)).ok());
  EXPECT_EQ(stored("T~11")->status, SlotStatus::Done);
  EXPECT_EQ(stored("T")->status, SlotStatus::Pending);
  EXPECT_EQ(stored("T~13")->status, SlotStatus::Pending);
  EXPECT_EQ(integer("SELECT done_at FROM slots WHERE id = ?1", "T~11"), 0);
}

TEST_F(CompletionTest, AFailureHalfWayLeavesTheTaskAsItWas) {
  sql("CREATE TRIGGER no_delete BEFORE DELETE ON slots WHEN old.id = 'T~13' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  auto answer = update("T", done_at(at_d(11, 30)));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), "boom");
  EXPECT_EQ(stored("T")->status, SlotStatus::Pending);
  EXPECT_EQ(stored("T~11")->status, SlotStatus::Pending);
  EXPECT_EQ(integer("SELECT done_at FROM slots WHERE id = ?1", "T"), 0);
  EXPECT_EQ(comment_slot("c-last"), "T~13");
}

TEST_F(CompletionTest, AStatusSpreadsToTheOtherActivePiecesOnly) {
  sql("UPDATE slots SET status = 'blocked' WHERE id = 'T~13'");
  UpdateSlotPatch p;
  p.status = SlotStatus::Return;
  ASSERT_TRUE(update("T", p).ok());
  EXPECT_EQ(stored("T")->status, SlotStatus::Return);
  EXPECT_EQ(stored("T~11")->status, SlotStatus::Return);
  EXPECT_EQ(stored("T~13")->status, SlotStatus::Blocked);
  EXPECT_EQ(stored("L1")->status, SlotStatus::Pending);
}

TEST_F(CompletionTest, ALockSpreadsToEveryPieceWhateverItsStatus) {
  sql("UPDATE slots SET status = 'done' WHERE id = 'T~13'");
  UpdateSlotPatch p;
  p.locked = true;
  ASSERT_TRUE(update("T~11", p).ok());
  EXPECT_TRUE(stored("T")->locked);
  EXPECT_TRUE(stored("T~11")->locked);
  EXPECT_TRUE(stored("T~13")->locked);
}

TEST_F(UpdateSlotTest, StartingWorkRunsTheStartOfWorkRoad) {
  put(piece(slot_at("T~9", at_d(9), kHourMs), "T"));
  struct Call {
    std::string row_id, task_id;
    ZonedMs at;
  };
  std::vector<Call> calls;
  roads_.start_of_work = [&](Connection&, std::string_view row_id, std::string_view task_id, ZonedMs at) {
    calls.push_back({std::string(row_id), std::string(task_id), at});
    return Status{};
  };
  UpdateSlotPatch p;
  p.status = SlotStatus::Started;
  p.started_at_ms = at_d(9, 10);
  ASSERT_TRUE(update("T~9", p).ok());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].row_id, "row-P");
  EXPECT_EQ(calls[0].task_id, "T");
  EXPECT_EQ(calls[0].at, at_d(9, 10));

  // Already started: nothing follows.
  ASSERT_TRUE(update("T~9", p).ok());
  EXPECT_EQ(calls.size(), 1u);
}

class OfflineUpdateTest : public UpdateSlotTest {
 protected:
  void SetUp() override {
    Slot lunch = slot_at("delta-lunch", at_d(13), kHourMs, SlotStatus::Blocked);
    lunch.delta = "lunch";
    lunch.title = "Offline";
    put(lunch);
  }
};

TEST_F(OfflineUpdateTest, OfflineStepsRefuseInTheirOrder) {
  UpdateSlotPatch reorder;
  reorder.reorder_to_index = 0;
  reorder.status = SlotStatus::Started;
  EXPECT_EQ(refusal_of("delta-lunch", reorder), "Offline slots stay in place");

  UpdateSlotPatch started;
  started.status = SlotStatus::Started;
  started.duration_ms = Duration(kHourMs);
  EXPECT_EQ(refusal_of("delta-lunch", started), "Offline slots are system slots");

  UpdateSlotPatch lock;
  lock.locked = true;
  EXPECT_EQ(refusal_of("delta-lunch", lock), "Offline slots are system slots");

  UpdateSlotPatch bad_tail;
  bad_tail.tail_start_at = time_of_text("garbage");
  EXPECT_EQ(refusal_of("delta-lunch", bad_tail), "Invalid slot time");
}

TEST_F(OfflineUpdateTest, BlockedWithANewTitleStoresTheTitle) {
  UpdateSlotPatch p;
  p.status = SlotStatus::Blocked;
  p.title = "Lunch break";
  p.edge = "left";  // no edgeMs: no edge move
  ASSERT_TRUE(update("delta-lunch", p).ok());
  EXPECT_EQ(stored("delta-lunch")->title, "Lunch break");
}

TEST_F(OfflineUpdateTest, AnEditThatNeedsTheOfflineRoadIsRefusedWithoutOne) {
  UpdateSlotPatch p;
  p.edge = "right";
  p.edge_ms = at_d(14, 30);
  EXPECT_EQ(refusal_of("delta-lunch", p), "Offline slots are system slots");
}

TEST_F(OfflineUpdateTest, TheOfflineRoadGetsTheEditAndItsRowIsStored) {
  std::vector<OfflineEditRequest> seen;
  roads_.offline_edit = [&](const OfflineEditRequest& request) -> Result<std::vector<Slot>> {
    seen.push_back(request);
    std::vector<Slot> row = request.row;
    row.front() = place_slot(row.front(), at_d(13), 90 * kOneMinute);
    return row;
  };
  UpdateSlotPatch edge;
  edge.edge = "right";
  edge.edge_ms = at_d(14, 30);
  edge.by_admin = true;
  ASSERT_TRUE(update("delta-lunch", edge, AdminClaim::Held).ok());
  UpdateSlotPatch resize_part;
  resize_part.duration_ms = Duration(2 * kHourMs);
  resize_part.by_admin = true;
  ASSERT_TRUE(update("delta-lunch", resize_part, AdminClaim::NotHeld).ok());
  UpdateSlotPatch middle;
  middle.tail_start_at = at_d(12);
  ASSERT_TRUE(update("delta-lunch", middle).ok());

  ASSERT_EQ(seen.size(), 3u);
  const auto* moved_edge = std::get_if<OfflineEdgeMove>(&seen[0].edit);
  ASSERT_NE(moved_edge, nullptr);
  EXPECT_EQ(moved_edge->edge, OfflineEdge::Right);
  EXPECT_EQ(moved_edge->edge_ms, at_d(14, 30));
  EXPECT_EQ(seen[0].planning_edge, PlanningEdge::Lifted);
  EXPECT_EQ(seen[0].slot.id, "delta-lunch");
  ASSERT_NE(std::get_if<OfflinePartResize>(&seen[1].edit), nullptr);
  EXPECT_EQ(std::get<OfflinePartResize>(seen[1].edit).requested_ms.ms(), 2 * kHourMs);
  // The patch claims the admin right, but the rights decided it is not held:
  // the claim alone lifts nothing.
  EXPECT_EQ(seen[1].planning_edge, PlanningEdge::Applies);
  EXPECT_EQ(seen[1].edge_minutes, 840);
  ASSERT_NE(std::get_if<MiddleDeltaMove>(&seen[2].edit), nullptr);
  EXPECT_EQ(std::get<MiddleDeltaMove>(seen[2].edit).new_start_ms, at_d(12));
  EXPECT_EQ(stored("delta-lunch")->duration_ms.ms(), 90 * kMinuteMs);
}

TEST_F(OfflineUpdateTest, ARefusalOfTheOfflineRoadIsPassedOn) {
  roads_.offline_edit = [](const OfflineEditRequest&) -> Result<std::vector<Slot>> {
    return make_error("After the planning edge, today's Offline slots can't be changed");
  };
  UpdateSlotPatch p;
  p.duration_ms = Duration(2 * kHourMs);
  EXPECT_EQ(refusal_of("delta-lunch", p), "After the planning edge, today's Offline slots can't be changed");
  EXPECT_EQ(stored("delta-lunch")->duration_ms.ms(), kHourMs);
}

}  // namespace
}  // namespace tidemarrow::db
