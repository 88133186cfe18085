// Applying fetched Asana imports to a real database: people and rows are
// found or made, linked slots follow their tasks, new tasks are placed, late
// tasks are reported once, and a failure anywhere leaves nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ops/asana/asana_import_db.hh"
#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Markup and link are expected back from the slot exactly as given.
constexpr std::string_view kDescription =
    "<p>Draft the brief</p><p><a href=\"https://app.example/0/1/t1\">Open in Asana</a></p>";

// Description and path are the same for every task, so tests vary only the ids, titles, dates and
// stamps. The stamp is plain text to the import, which is why some tests pass words such as "S2"
// instead of a time.
ImportedTask task(std::string gid, std::string title, std::string due, ZonedMs deadline_ms,
                  std::string modified = "2030-01-07T12:00:00.000Z") {
  ImportedTask t;
  t.gid = std::move(gid);
  t.title = std::move(title);
  t.description = std::string(kDescription);
  t.path = "Launch › Copy";
  t.due = std::move(due);
  t.deadline_ms = deadline_ms;
  t.modified_at = std::move(modified);
  return t;
}

// Lists every given task as open and marks the profile as fresh, so the name is taken over. Tasks
// added to the result later need their gid put into open_gids by hand.
ImportedPerson person(std::string gid, std::string name, std::vector<ImportedTask> tasks = {}) {
  ImportedPerson p;
  p.gid = std::move(gid);
  p.name = std::move(name);
  p.tasks = std::move(tasks);
  for (const ImportedTask& t : p.tasks) p.open_gids.push_back(t.gid);
  p.profile_refreshed = true;
  return p;
}

class ApplyImportTest : public SlotCommandTest {
 protected:
  // The window runs from now to the midnight that begins D + 8. Returns the raw result, for tests
  // that expect a failure.
  Result<AppliedImport> apply(std::vector<ImportedPerson> people, ZonedMs now_ms = at_d(10, 5),
                              bool skip_holidays = false) {
    const ImportWindow window{now_ms, kDayD + 8 * kOneDay, skip_holidays};
    return apply_asana_import(state(), std::move(people), window, nobody_signed_in(), clocks());
  }
  // A refused import marks the test as failed but does not stop it; the caller goes on with an
  // empty AppliedImport.
  AppliedImport must_apply(std::vector<ImportedPerson> people, ZonedMs now_ms = at_d(10, 5)) {
    auto applied = apply(std::move(people), now_ms);
    EXPECT_TRUE(applied.ok()) << applied.error_text();
    return applied.ok() ? std::move(applied).value() : AppliedImport{};
  }

  // Reads the first column of one row. An error comes back as its text in angle brackets, so the
  // comparison fails and shows the reason.
  template <class... Args>
  std::string text(std::string_view query, const Args&... args) {
    auto held = state().lock();
    auto got = held.conn().query_one(
        query, [](const Statement& r) { return r.text(0); }, args...);
    return got.ok() ? *got : "<" + got.error_text() + ">";
  }
  std::string person_of(std::string_view gid) { return text("SELECT id FROM assignees WHERE asana_gid = ?1", gid); }
  // The slots of a task gid, by start.
  std::vector<Slot> linked(std::string_view gid) {
    // Looks across all people, rows and statuses, so a duplicate placed anywhere shows up in the
    // count. Tests that index into the result rely on the order by start.
    auto held = state().lock();
    auto stmt = held.conn().prepare("SELECT * FROM slots WHERE asana_gid = ?1 ORDER BY start_at");
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->bind_all(gid).ok());
    auto slots = collect_slots(*stmt);
    EXPECT_TRUE(slots.ok()) << slots.error_text();
    return slots.ok() ? std::move(slots).value() : std::vector<Slot>{};
  }
  // A person linked to an Asana user, with their first row "row-<id>".
  void add_linked_person(std::string_view id, std::string_view gid) {
    // The person's name is left equal to the id, which the profile test uses to see that a name
    // was not taken over.
    add_person(id);
    auto held = state().lock();
    ASSERT_TRUE(held.conn().execute("UPDATE assignees SET asana_gid = ?1 WHERE id = ?2", gid, id).ok());
  }
  // Lasts one hour and lies in the person's first row, the one an import works on. For another
  // row, set row_id afterwards.
  Slot linked_slot(std::string id, std::string person_id, std::string gid, ZonedMs start, SlotStatus status) {
    Slot s = slot_at(std::move(id), start, kHourMs, status);
    s.assignee_id = person_id;
    s.row_id = "row-" + person_id;
    s.asana_gid = std::move(gid);
    return s;
  }
};

// The end of 2030-01-10 (D + 2), the deadline the planner gives a task due
// that day.
const ZonedMs kDueD2End = at_d(0, 0, 3);
// A task without a deadline.
constexpr ZonedMs kUndated{0};

TEST_F(ApplyImportTest, AFirstImportMakesThePersonTheirRowTheSlotAndOneArrivalItem) {
  const AppliedImport applied = must_apply({person("u1", "Ana", {task("t1", "Write copy", "2030-01-10", kDueD2End)})});

  const std::string id = person_of("u1");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(id.rfind("assignee-", 0), 0u) << id;
  EXPECT_EQ(id.size(), std::string("assignee-").size() + 36);
  EXPECT_EQ(text("SELECT name FROM assignees WHERE id = ?1", id), "Ana");
  EXPECT_EQ(text("SELECT avatar_color FROM assignees WHERE id = ?1", id), "#64748b");
  EXPECT_EQ(text("SELECT role FROM assignees WHERE id = ?1", id), "");
  EXPECT_EQ(integer("SELECT sort_order FROM assignees WHERE id = ?1", id), 1);  // after P's 0
  EXPECT_EQ(text("SELECT id FROM person_rows WHERE assignee_id = ?1", id), "row-" + id);

  const std::vector<Slot> slots = linked("t1");
  ASSERT_EQ(slots.size(), 1u);
  const Slot& s = slots.front();
  EXPECT_EQ(s.status, SlotStatus::Pending);
  EXPECT_TRUE(s.estimate);
  EXPECT_EQ(s.duration_ms.ms(), 3'600'000);
  EXPECT_EQ(s.row_id, "row-" + id);
  EXPECT_EQ(s.title, "Write copy");
  EXPECT_EQ(s.description, kDescription);
  EXPECT_EQ(s.asana_path, "Launch › Copy");
  EXPECT_EQ(s.asana_due, "2030-01-10");
  // The deadline is the end of the due day, which is midnight of the day after: due on the 10th
  // gives the 11th at 00:00.
  EXPECT_EQ(testing::text_of(s.deadline_at), "2030-01-11T00:00:00.000Z");
  EXPECT_EQ(testing::text_of(s.start_at), text_d(10, 15));  // now, on the quantum
  EXPECT_EQ(text("SELECT asana_modified_at FROM slots WHERE id = ?1", s.id), "2030-01-07T12:00:00.000Z");

  EXPECT_EQ(count("SELECT COUNT(*) FROM updates WHERE kind = 'arrival'"), 1);
  EXPECT_EQ(text("SELECT json_extract(payload, '$.task.slotId') FROM updates WHERE kind = 'arrival'"), s.id);
  // A fresh profile leaves the import's own now under the person's gid, in milliseconds.
  EXPECT_EQ(text("SELECT value FROM meta WHERE key = ?1", "asana_profile:u1"), std::to_string(at_d(10, 5).ms()));
  EXPECT_TRUE(applied.unfit.empty());
  // The returned timeline is read after the new slot was stored, and holds it once.
  EXPECT_EQ(std::count_if(applied.timeline->slots.begin(), applied.timeline->slots.end(),
                          [&](const Slot& x) { return x.id == s.id; }),
            1);
}

TEST_F(ApplyImportTest, AReimportRefreshesTheSameSlotAndKeepsThePreviousDueDate) {
  must_apply({person("u1", "Ana", {task("t1", "Write copy", "2030-01-10", kDueD2End)})});
  const std::string slot_id = linked("t1").at(0).id;

  // Name, title, due date and stamp all change while both gids stay the same. The gids alone must
  // lead back to the stored person and slot.
  ImportedPerson again = person("u1", "Ana Lima", {task("t1", "Write the copy", "2030-01-11", at_d(0, 0, 4), "S2")});
  must_apply({again}, at_d(10, 30));

  const std::vector<Slot> slots = linked("t1");
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].id, slot_id);
  EXPECT_EQ(slots[0].title, "Write the copy");
  EXPECT_EQ(slots[0].asana_due, "2030-01-11");
  // The date that was replaced moves here; the next test cases show when it does not.
  EXPECT_EQ(slots[0].due_prev, "2030-01-10");
  EXPECT_EQ(testing::text_of(slots[0].deadline_at), "2030-01-12T00:00:00.000Z");
  EXPECT_EQ(text("SELECT asana_modified_at FROM slots WHERE id = ?1", slot_id), "S2");
  EXPECT_EQ(text("SELECT name FROM assignees WHERE asana_gid = 'u1'"), "Ana Lima");
  EXPECT_EQ(count("SELECT COUNT(*) FROM assignees WHERE asana_gid = 'u1'"), 1);
  // Still the item from the first import: a refreshed task is not announced again.
  EXPECT_EQ(count("SELECT COUNT(*) FROM updates WHERE kind = 'arrival'"), 1);
}

TEST_F(ApplyImportTest, AFoundPersonTakesNameAndPhotoOnlyFromAFreshProfile) {
  add_linked_person("Q", "u1");
  ImportedPerson cached = person("u1", "Renamed");
  // With a profile that was not fetched anew, the name in the record is ignored and no profile
  // time is stored.
  cached.profile_refreshed = false;
  must_apply({cached});
  EXPECT_EQ(text("SELECT name FROM assignees WHERE id = 'Q'"), "Q");
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'asana_profile:u1'"), 0);

  ImportedPerson with_photo = person("u1", "Quinn");
  with_photo.photo = "data:image/png;base64,AAAA";
  must_apply({with_photo});
  EXPECT_EQ(text("SELECT name FROM assignees WHERE id = 'Q'"), "Quinn");
  EXPECT_EQ(text("SELECT avatar_url FROM assignees WHERE id = 'Q'"), "data:image/png;base64,AAAA");
  // The colour the person already had stays; the default colour is for people the import makes.
  EXPECT_EQ(text("SELECT avatar_color FROM assignees WHERE id = 'Q'"), "#336699");
}

TEST_F(ApplyImportTest, AClosedTaskIsCompletedWithItsStampAndAGoneOneLosesEverySlot) {
  must_apply({person("u1", "Ana", {task("t1", "Closed soon", "", kUndated), task("t2", "Deleted soon", "", kUndated)})});
  const std::string t1 = linked("t1").at(0).id;
  // t2 also lies with another person, with a comment.
  put(linked_slot("t2-elsewhere", "P", "t2", at_d(15), SlotStatus::Pending));
  add_comment("c2", "t2-elsewhere");

  // Neither task is among the open ones now. What happens to each slot depends on the list its
  // task is named in: closed_tasks keeps the slot and completes it, gone_gids removes it.
  ImportedPerson next = person("u1", "Ana");
  next.closed_tasks.push_back(ClosedTask{"t1", "S-closed", false});
  next.gone_gids.push_back("t2");
  must_apply({next}, at_d(11));

  const std::vector<Slot> done = linked("t1");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, t1);
  EXPECT_EQ(done[0].status, SlotStatus::Done);
  EXPECT_FALSE(done[0].estimate);  // cleared for work no longer ahead
  // The completion time is the now of the import that learned of it, 11:00, not the stamp from
  // Asana.
  EXPECT_EQ(integer("SELECT done_at FROM slots WHERE id = ?1", t1), at_d(11).ms());
  EXPECT_EQ(text("SELECT asana_modified_at FROM slots WHERE id = ?1", t1), "S-closed");
  // The slot with person P went as well, although P was not part of this import, and its comment
  // went with it.
  EXPECT_TRUE(linked("t2").empty());
  EXPECT_FALSE(comment_slot("c2"));
}

TEST_F(ApplyImportTest, AClosedTaskWithoutAStampKeepsTheStoredOne) {
  must_apply({person("u1", "Ana", {task("t1", "Closed", "", kUndated, "S-first")})});
  ImportedPerson next = person("u1", "Ana");
  // An empty stamp means there is nothing to store, so it must not overwrite the earlier one.
  next.closed_tasks.push_back(ClosedTask{"t1", "", false});
  must_apply({next}, at_d(11));
  EXPECT_EQ(text("SELECT asana_modified_at FROM slots WHERE asana_gid = 't1'"), "S-first");
}

TEST_F(ApplyImportTest, EveryLinkedSlotButADoneOneTakesOverItsTask) {
  add_linked_person("Q", "u1");
  struct Case {
    const char* id;
    SlotStatus status;
  };
  // Every status this test covers has its own task and its own hour on the day before D, from
  // 06:00 to 11:00, so the slots do not overlap.
  const std::vector<Case> cases = {{"pending", SlotStatus::Pending}, {"started", SlotStatus::Started},
                                   {"return", SlotStatus::Return},   {"blocked", SlotStatus::Blocked},
                                   {"missed", SlotStatus::Missed},   {"reserved", SlotStatus::Reserved}};
  ImportedPerson p = person("u1", "Q");
  int hour = 6;
  for (const Case& c : cases) {
    Slot s = linked_slot(c.id, "Q", std::string("t-") + c.id, at_d(hour++, 0, -1), c.status);
    s.asana_due = "2030-01-01";
    s.due_prev = "2029-12-31";
    // An old deadline is stored so that the undated task has something to clear; the check below
    // expects empty text.
    s.deadline_at = Deadline(at_d(0, 0, -5));
    put(s);
    p.tasks.push_back(task(std::string("t-") + c.id, "Fresh title", "2030-01-02", kUndated, "S-new"));
    // The helper filled open_gids while the task list was still empty, so each gid is added here.
    p.open_gids.push_back(std::string("t-") + c.id);
  }
  must_apply({p});
  for (const Case& c : cases) {
    const std::vector<Slot> slots = linked(std::string("t-") + c.id);
    ASSERT_EQ(slots.size(), 1u) << c.id;  // kept: no new slot beside it
    EXPECT_EQ(slots[0].title, "Fresh title") << c.id;
    EXPECT_EQ(slots[0].asana_due, "2030-01-02") << c.id;
    EXPECT_EQ(slots[0].due_prev, "2030-01-01") << c.id;
    EXPECT_EQ(testing::text_of(slots[0].deadline_at), "") << c.id;
    EXPECT_EQ(slots[0].asana_path, "Launch › Copy") << c.id;
  }
}

TEST_F(ApplyImportTest, AnUnchangedOrFirstDueDateKeepsThePreviousOne) {
  add_linked_person("Q", "u1");
  // The previous date changes only when one due date replaces a different one. "same" is given the
  // date it already has, and "first" had no date before, so both keep their December dates.
  Slot same = linked_slot("same", "Q", "t-same", at_d(8, 0, -1), SlotStatus::Blocked);
  same.asana_due = "2030-01-02";
  same.due_prev = "2029-12-31";
  Slot first = linked_slot("first", "Q", "t-first", at_d(9, 0, -1), SlotStatus::Blocked);
  first.due_prev = "2029-12-30";
  put_all({same, first});
  must_apply({person("u1", "Q", {task("t-same", "x", "2030-01-02", kUndated), task("t-first", "y", "2030-01-03", kUndated)})});
  EXPECT_EQ(stored("same")->due_prev, "2029-12-31");
  EXPECT_EQ(stored("first")->due_prev, "2029-12-30");
  EXPECT_EQ(stored("first")->asana_due, "2030-01-03");
}

TEST_F(ApplyImportTest, OnlyTheFirstRowIsBroughtInStep) {
  add_linked_person("Q", "u1");
  add_row("row-Q2", "Q", 1);
  Slot second_row = linked_slot("second-row", "Q", "t1", at_d(15), SlotStatus::Pending);
  second_row.row_id = "row-Q2";
  put(second_row);
  ImportedPerson p = person("u1", "Q");
  // The task is closed, yet its only slot lies in the second row and stays pending, since closing
  // looks at the first row alone.
  p.closed_tasks.push_back(ClosedTask{"t1", "S", false});
  must_apply({p});
  EXPECT_EQ(stored("second-row")->status, SlotStatus::Pending);

  // An open task whose only slot lies in another row gets one in the first.
  must_apply({person("u1", "Q", {task("t1", "Open again", "", kUndated)})});
  const std::vector<Slot> slots = linked("t1");
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.row_id == "row-Q"; }), 1);
}

TEST_F(ApplyImportTest, WaitingMarksStayOnlyWhileTheTaskIsOpen) {
  add_linked_person("Q", "u1");
  put(linked_slot("open", "Q", "t-open", at_d(8), SlotStatus::Blocked));
  put(linked_slot("gone", "Q", "t-gone", at_d(9), SlotStatus::Blocked));
  sql("UPDATE slots SET asana_waiting = 1");
  ImportedPerson p = person("u1", "Q");
  // The gid is listed as open without a task record, which shows that the mark follows open_gids
  // and not the tasks sent along. The update above marked both slots.
  p.open_gids = {"t-open"};
  must_apply({p});
  EXPECT_EQ(integer("SELECT asana_waiting FROM slots WHERE id = ?1", "open"), 1);
  EXPECT_EQ(integer("SELECT asana_waiting FROM slots WHERE id = ?1", "gone"), 0);
}

struct DoneTaskCase {
  const char* name;
  // 0 is not handed back, 1 is too recent to tell, 2 is handed back.
  std::optional<int> verdict;  // no check at all when empty
  bool comes_back;
  // The stamp expected on the done slot. Only verdict 0 moves it to "S-new"; in the other cases
  // the stored stamp still differs from the task's after the import.
  const char* stamp_after;
};

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class DoneTaskReopenedTest : public ApplyImportTest, public ::testing::WithParamInterface<DoneTaskCase> {};

// A done slot whose task is open again in Asana comes back as a return
// piece only when Asana shows it was handed back.
TEST_P(DoneTaskReopenedTest, OnlyAHandedBackTaskComesBack) {
  const DoneTaskCase& c = GetParam();
  add_linked_person("Q", "u1");
  put(linked_slot("done", "Q", "t1", at_d(8), SlotStatus::Done));
  sql("UPDATE slots SET asana_modified_at = 'S-old' WHERE id = 'done'");
  ImportedPerson p = person("u1", "Q", {task("t1", "Reopened", "", kUndated, "S-new")});
  if (c.verdict) p.done_task_checks.push_back(DoneTaskCheck{"t1", "S-new", *c.verdict});
  must_apply({p});

  const std::vector<Slot> slots = linked("t1");
  // Stops here on a wrong count, because the lines below index the second slot. The done slot is
  // at 08:00 and a new piece is placed after now, so the done one comes first.
  ASSERT_EQ(slots.size(), c.comes_back ? 2u : 1u);
  EXPECT_EQ(slots[0].id, "done");
  EXPECT_EQ(slots[0].status, SlotStatus::Done);
  if (c.comes_back) {
    EXPECT_EQ(slots[1].status, SlotStatus::Return);
    EXPECT_EQ(text("SELECT asana_modified_at FROM slots WHERE id = ?1", slots[1].id), "S-new");
  }
  EXPECT_EQ(text("SELECT asana_modified_at FROM slots WHERE id = 'done'"), c.stamp_after);
}

// The last argument turns each case name into part of the test's name. GoogleTest needs these to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Verdicts, DoneTaskReopenedTest,
                         ::testing::Values(DoneTaskCase{"NoCheck", std::nullopt, false, "S-old"},
                                           DoneTaskCase{"NotHandedBack", 0, false, "S-new"},
                                           DoneTaskCase{"TooRecent", 1, false, "S-old"},
                                           DoneTaskCase{"HandedBack", 2, true, "S-old"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplyImportTest, ADoneSlotBesideAnOpenPieceOfItsTaskGetsNoSecondSlot) {
  add_linked_person("Q", "u1");
  put(linked_slot("done", "Q", "t1", at_d(8), SlotStatus::Done));
  put(linked_slot("open", "Q", "t1", at_d(13), SlotStatus::Pending));
  ImportedPerson p = person("u1", "Q", {task("t1", "Half done", "", kUndated)});
  // The verdict alone would bring the task back, but the pending piece already stands for it: the
  // count stays at two and that piece takes the new title.
  p.done_task_checks.push_back(DoneTaskCheck{"t1", "S", kHandedBackVerdict});
  must_apply({p});
  EXPECT_EQ(linked("t1").size(), 2u);
  EXPECT_EQ(stored("open")->title, "Half done");
}

TEST_F(ApplyImportTest, TheFlexResetRunsOnceAndOnlyFromTomorrowOn) {
  add_row("row-P2", "P", 1);
  // Each slot differs from "tomorrow", the one to be removed, in one respect that should save it:
  // start, status or the case of the title.
  const auto old_slot = [&](std::string id, std::string title, ZonedMs start, SlotStatus status) {
    Slot s = slot_at(std::move(id), start, kQuantumMs, status);
    s.row_id = "row-P2";
    s.title = std::move(title);
    return s;
  };
  put(old_slot("tomorrow", "Delta", at_d(0, 0, 1), SlotStatus::Blocked));
  // One millisecond before tomorrow's midnight, the last moment that still counts as today.
  put(old_slot("today", "Delta", at_d(0, 0, 1) - Duration(1), SlotStatus::Blocked));
  put(old_slot("not-blocked", "Flex-Break", at_d(0, 0, 2), SlotStatus::Pending));
  put(old_slot("other-case", "delta", at_d(0, 0, 3), SlotStatus::Blocked));
  add_comment("on-tomorrow", "tomorrow");
  const std::string tomorrow = std::to_string(at_d(0, 0, 1).ms());
  // Six keys go in and four are to stay. That fits tomorrow going in both spellings, with and
  // without the plus sign, while D's midnight, the two without a number and the one too large for
  // 64 bits remain.
  for (const std::string& key : std::vector<std::string>{
           "flex:row-X:" + tomorrow, "flex:row-X:+" + tomorrow, "flex:row-X:" + std::to_string(kDayD.ms()),
           "flex:row-X:", "flex:row-X:-", "flex:row-X:99999999999999999999"}) {
    sql("INSERT INTO meta (key, value) VALUES ('" + key + "', '1')");
  }

  // An import without people still does the upkeep of the database, which this test and the next
  // rely on.
  must_apply({});
  EXPECT_FALSE(stored("tomorrow"));
  EXPECT_FALSE(comment_slot("on-tomorrow"));
  for (const char* id : {"today", "not-blocked", "other-case"}) EXPECT_TRUE(stored(id)) << id;
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key LIKE 'flex:row-X:%'"), 4);
  // This key records that the reset has run. It is why the slot "later", which matches in title,
  // status and day, survives the second import.
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'flex_reset_1'"), 1);

  put(old_slot("later", "Delta", at_d(0, 0, 5), SlotStatus::Blocked));
  must_apply({});
  EXPECT_TRUE(stored("later"));
}

TEST_F(ApplyImportTest, EveryImportClearsStaleEstimatesAndTheClearedFlag) {
  put(slot_at("started", at_d(9), kHourMs, SlotStatus::Started));
  put(slot_at("ahead", at_d(14), kHourMs, SlotStatus::Pending));
  sql("UPDATE slots SET estimate = 1");
  sql("INSERT INTO meta (key, value) VALUES ('slots_cleared', '1')");
  must_apply({});
  // Estimates are kept only for work still ahead: the started slot loses the mark and the pending
  // one keeps it.
  EXPECT_FALSE(stored("started")->estimate);
  EXPECT_TRUE(stored("ahead")->estimate);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'slots_cleared'"), 0);
  EXPECT_EQ(updated_at(), "2030-01-07T07:06:40.000Z");
}

TEST_F(ApplyImportTest, AFailureHalfWayLeavesNothingButTheSkipHolidaysChoice) {
  must_apply({person("u1", "Ana", {task("t1", "Kept", "", kUndated)})});
  // The database refuses the second person's new slot, after the first
  // person of the import has been made and filled.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON slots WHEN NEW.asana_gid = 't-new' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::int64_t slots_before = count("SELECT COUNT(*) FROM slots");
  const std::size_t log_before = error_log_lines();

  auto failed = apply({person("u-new", "Nina", {task("t9", "New", "", kUndated)}),
                       person("u1", "Ana Renamed", {task("t1", "Kept, renamed", "", kUndated), task("t-new", "No", "", kUndated)})},
                      at_d(10, 30), /*skip_holidays=*/true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error_text(), "refused");
  // The failure is logged once, not again at each level it passes through.
  EXPECT_EQ(error_log_lines(), log_before + 1);
  EXPECT_NE(last_error_log_line().find("[db] refused"), std::string::npos) << last_error_log_line();

  EXPECT_EQ(count("SELECT COUNT(*) FROM assignees WHERE asana_gid = 'u-new'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots"), slots_before);
  EXPECT_EQ(linked("t1").at(0).title, "Kept");
  EXPECT_EQ(text("SELECT name FROM assignees WHERE asana_gid = 'u1'"), "Ana");
  // The one item is the arrival from the first import; those for the second import went with the
  // rollback.
  EXPECT_EQ(count("SELECT COUNT(*) FROM updates"), 1);
  // The choice survives in the table and in the calendar, so it has to be stored outside the
  // transaction that is rolled back.
  EXPECT_EQ(text("SELECT value FROM meta WHERE key = 'skip_holidays'"), "1");
  EXPECT_TRUE(cal.get().skip_holidays());
}

TEST_F(ApplyImportTest, ARowWhoseLayoutStaysIsNotWrittenAgain) {
  add_row("row-P2", "P", 1);
  Slot settled = slot_at("settled", at_d(14), kHourMs, SlotStatus::Blocked);
  // The row belongs to P, who is not in the import, so no task touches it. The unusual sort order
  // of 7 would reveal any rewrite.
  settled.row_id = "row-P2";
  settled.sort_order = 7;
  put(settled);
  must_apply({});
  EXPECT_EQ(testing::text_of(stored("settled")->start_at), text_d(14));
  EXPECT_EQ(stored("settled")->sort_order, 7);  // a save would have numbered it 0
}

TEST_F(ApplyImportTest, ALateTaskIsReportedOncePerDeadlineWithTheNewTasksAheadOfIt) {
  // B's earlier deadline puts it first; A, after it, cannot end by noon.
  AppliedImport first = must_apply({person(
      "u1", "Ana", {task("tA", "Task A", "2030-01-08", at_d(12)), task("tB", "Task B", "2030-01-08", at_d(11, 30))})});
  // One hour each from 10:15: B ends at 11:15, before its 11:30, and A ends at 12:15, after 12:00.
  ASSERT_EQ(first.unfit.size(), 1u);
  EXPECT_EQ(first.unfit[0].title, "Task A");
  EXPECT_EQ(testing::text_of(first.unfit[0].deadline_at), text_d(12));
  EXPECT_EQ(first.unfit[0].person, "Ana");
  const std::string a = linked("tA").at(0).id;
  const std::string b = linked("tB").at(0).id;
  EXPECT_EQ(text("SELECT json_extract(payload, '$.task.slotId') FROM updates WHERE kind = 'deadline'"), a);
  // The item about the late task names the new task placed ahead of it, and B's arrival item in
  // turn names A.
  EXPECT_EQ(text("SELECT json_extract(payload, '$.others[0].slotId') FROM updates WHERE kind = 'deadline'"), b);
  EXPECT_EQ(text("SELECT json_extract(payload, '$.others[0].slotId') FROM updates "
                 "WHERE kind = 'arrival' AND json_extract(payload, '$.task.slotId') = ?1",
                 b),
            a);

  AppliedImport same = must_apply({person(
      "u1", "Ana", {task("tA", "Task A", "2030-01-08", at_d(12)), task("tB", "Task B", "2030-01-08", at_d(11, 30))})});
  // The deadline is the one already reported, so A is late but is not reported again.
  EXPECT_TRUE(same.unfit.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM updates WHERE kind = 'deadline'"), 1);

  // Ten minutes more still do not reach 12:15. The deadline differs from the reported one, so the
  // task counts as late anew and gets a second item.
  AppliedImport moved = must_apply(
      {person("u1", "Ana",
              {task("tA", "Task A", "2030-01-08", at_d(12, 10)), task("tB", "Task B", "2030-01-08", at_d(11, 30))})});
  ASSERT_EQ(moved.unfit.size(), 1u);
  EXPECT_EQ(testing::text_of(moved.unfit[0].deadline_at), text_d(12, 10));
  EXPECT_EQ(count("SELECT COUNT(*) FROM updates WHERE kind = 'deadline'"), 2);
}

TEST_F(ApplyImportTest, TwoRecordsOfOneAsanaUserFillOnePerson) {
  must_apply({person("u1", "Ana", {task("t1", "One", "", kUndated)}), person("u1", "Ana", {task("t2", "Two", "", kUndated)})});
  EXPECT_EQ(count("SELECT COUNT(*) FROM assignees WHERE asana_gid = 'u1'"), 1);
  // The first record makes the person and the second has to find them within the same import, so
  // both slots share one row.
  EXPECT_EQ(linked("t1").at(0).row_id, linked("t2").at(0).row_id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM updates WHERE kind = 'arrival'"), 2);
}

TEST_F(ApplyImportTest, AsanaTextsAreStoredAsGivenNeverRunAsSql) {
  // Pasted into a statement, this text would close the quoted value and empty the table. It is
  // used for gids, name, title, due date and stamp, so each of them has to be bound as a value.
  const std::string hostile = "x'); DELETE FROM slots; --";
  must_apply({person(hostile, hostile, {task(hostile, hostile, hostile, kUndated, hostile)})});
  // Inside an SQL literal a doubled quote stands for one, so this is the same text as above.
  EXPECT_EQ(count("SELECT COUNT(*) FROM assignees WHERE asana_gid = 'x''); DELETE FROM slots; --'"), 1);
  const std::vector<Slot> slots = linked(hostile);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].title, hostile);
  EXPECT_EQ(slots[0].asana_due, hostile);
}

}  // namespace
}  // namespace tidemarrow::db
