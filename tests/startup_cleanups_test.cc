/*
 * Runs the steps of a program start on a small stored team and checks the slots and meta rows they
 * leave. The Offline steps lay and complete coming days and remember in offline_checks the rows
 * found in order, so that a later start can pass over them. The data steps convert old data once
 * and then set a flag in meta, after which they do nothing. run_startup_cleanups writes a failed
 * step to the error stream and carries on with the next, so the tests must look at that text to
 * notice a failure.
 */
#include "ops/startup/startup_cleanups.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "ops/offline/eight_hour_check.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "store/meta.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::testing {
namespace {

// D is a Tuesday; now is D 10:05.
class OfflineStartup : public SlotCommandTest {
 protected:
  std::string run_cleanups() {
    std::ostringstream err;
    auto held = state().lock();
    db::run_startup_cleanups(held.conn(), db::offline_startup_cleanups([] { return at_d(10, 5); }), err);
    return err.str();
  }
  // Keeps the order in which row() gives the slots, which need not be time order once a part has
  // been laid again.
  std::vector<std::string> offline_layout(std::string_view row_id) {
    std::vector<std::string> out;
    for (const Slot& s : row(row_id)) {
      if (s.is_offline()) out.push_back(testing::text_of(s.start_at) + " " + std::to_string(s.duration_ms / kOneMinute) + " " + s.delta);
    }
    return out;
  }
  // Days are offsets from D. The parts of 660 + 60 + 240 minutes make 960, the 16 hours a full day
  // of Offline time has.
  static std::vector<std::string> default_days(std::initializer_list<int> days) {
    std::vector<std::string> out;
    for (int d : days) {
      out.push_back(text_d(0, 0, d) + " 660 morning");
      out.push_back(text_d(14, 0, d) + " 60 lunch");
      out.push_back(text_d(20, 0, d) + " 240 evening");
    }
    return out;
  }
};

TEST_F(OfflineStartup, FreshDatabaseGetsTheComingWorkingDaysFromTheDefaultTemplate) {
  add_person("Q", "", false, false, 1);
  EXPECT_EQ(run_cleanups(), "");
  // Wednesday to Monday, without the weekend; today is already under way.
  const auto expected = default_days({1, 2, 3, 6, 7});
  EXPECT_EQ(offline_layout("row-P"), expected);
  EXPECT_EQ(offline_layout("row-Q"), expected);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'offline_clock_relaid'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'offline_day_start_rule_1'"), 1);
  // One flex mark for each day laid: offsets 1 to 3, then 6 and 7, the next Monday and Tuesday.
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 11) = 'flex:row-P:'"), 5);
}

// The write stamp is compared as well as the row, to catch a start that writes the same content
// back.
TEST_F(OfflineStartup, SecondStartChangesNothing) {
  run_cleanups();
  const auto first = row("row-P");
  const auto stamp = updated_at();
  EXPECT_EQ(run_cleanups(), "");
  EXPECT_EQ(row("row-P"), first);
  EXPECT_EQ(updated_at(), stamp);
}

// A day with more Offline time than sixteen hours whose evening part is
// shorter than the surplus: the mend takes the evening away (and with it
// the morning, when both are short), and the day then ends (or starts)
// without Offline time, which the day-start re-lay completes from the
// template. The start that mends such a day leaves it as the next start
// finds it in order: the next start writes nothing.
TEST_F(OfflineStartup, AStartThatMendsADayAwayFromItsEndsLeavesItSettled) {
  const auto offline = [](std::string id, ZonedMs start, Duration length, std::string kind) {
    Slot s = slot_at(std::move(id), start, length, SlotStatus::Blocked);
    s.title = "Offline";
    s.delta = std::move(kind);
    return s;
  };
  // Past the days a start lays from the template: next Wednesday, and
  // Thursday.
  const struct {
    int day;
    std::int64_t morning_minutes;  // from the day start, then a middle piece to 12:00
  } days[] = {
      {8, 720},  // 19 hours: the evening goes
      {9, 60},   // 19 hours: the evening and the morning go
  };
  // Both days hold 1140 minutes: 720 up to noon, 60 + 120 + 140 in the middle and 100 in the
  // evening. The surplus over 960 is 180, more than the evening has. On day 9 the morning has only
  // 60, so evening and morning together give 160 and still fall short.
  for (const auto& d : days) {
    const std::string tag = std::to_string(d.day);
    put(offline("m" + tag, at_d(0, 0, d.day), d.morning_minutes * kOneMinute, "morning"));
    if (d.morning_minutes < 720) {
      put(offline("early" + tag, at_d(0, 0, d.day) + d.morning_minutes * kOneMinute,
                  (720 - d.morning_minutes) * kOneMinute, "lunch"));
    }
    put(offline("l" + tag, at_d(14, 0, d.day), kOneHour, "lunch"));
    put(offline("a" + tag, at_d(15, 0, d.day), 2 * kOneHour, "lunch"));
    put(offline("late" + tag, at_d(20, 0, d.day), 140 * kOneMinute, "lunch"));
    put(offline("e" + tag, at_d(22, 20, d.day), 100 * kOneMinute, "evening"));
  }
  EXPECT_EQ(run_cleanups(), "");
  for (const auto& d : days) {
    EXPECT_EQ(db::offline_total_in(row("row-P"), at_d(0, 0, d.day), at_d(0, 0, d.day + 1)), 16 * kOneHour) << d.day;
  }
  const auto first = offline_layout("row-P");
  const auto stamp = updated_at();
  {
    // The start that mended the row remembered it as it left it: the
    // day-start check of the next start passes over it unread.
    auto held = state().lock();
    db::StartChecks start;
    std::ostringstream err;
    ASSERT_TRUE(db::relay_offline_slots_at_start(held.conn(), at_d(10, 5), err, start).ok());
    // find also gives null for a row that was read and then written, so the unchanged stamp at the
    // end is needed to show that the row was passed over.
    EXPECT_EQ(start.seen().find(start.memos(held.conn()), start.read_memo(held.conn(), "row-P")), nullptr)
        << "the next start read the settled row again";
  }
  EXPECT_EQ(run_cleanups(), "");
  EXPECT_EQ(offline_layout("row-P"), first);
  EXPECT_EQ(updated_at(), stamp) << "the second start wrote a row";
}

TEST_F(OfflineStartup, ARowFoundInOrderIsRememberedAndRebuiltOnceItChanges) {
  const std::string remembered = "SELECT COUNT(*) FROM offline_checks WHERE row_id = 'row-P' AND day_start != ''";
  run_cleanups();
  EXPECT_EQ(count(remembered), 0) << "the first run joins pieces";
  // The first run laid the days and left no memo; this one finds the row in order and stores it.
  run_cleanups();
  EXPECT_EQ(count(remembered), 1);

  // Thursday's morning goes behind the program's back: the row's mark has
  // moved, so the start rebuilds it.
  sql("DELETE FROM slots WHERE row_id = 'row-P' AND delta = 'morning' AND start_at = '" + text_d(0, 0, 2) + "'");
  std::ostringstream err;
  {
    auto held = state().lock();
    db::StartChecks start;
    // Only the day-start check runs here, so the morning that comes back is its work alone.
    ASSERT_TRUE(db::relay_offline_slots_at_start(held.conn(), at_d(10, 5), err, start).ok());
  }
  EXPECT_EQ(err.str(), "");
  // The rebuilt morning is stored after the pieces that stayed.
  std::vector<std::string> laid = offline_layout("row-P");
  std::sort(laid.begin(), laid.end());
  std::vector<std::string> expected = default_days({1, 2, 3, 6, 7});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(laid, expected);
}

TEST_F(OfflineStartup, TheNextDaysStartChecksTheRowsAgain) {
  // Two runs are needed: the first leaves no memo, and the query below takes its result without
  // checking that there is one.
  run_cleanups();
  run_cleanups();
  const std::string memo_of = "SELECT COUNT(*) FROM offline_checks WHERE row_id = 'row-P' AND day_start = ?1";
  std::string today;
  {
    auto held = state().lock();
    today = *held->query_one("SELECT day_start FROM offline_checks WHERE row_id = 'row-P'",
                             [](const db::Statement& row) { return row.text(0); });
    db::StartChecks start;
    ASSERT_TRUE(db::relay_offline_slots_at_start(held.conn(), at_d(10, 5, 1), std::cerr, start).ok());
  }
  EXPECT_EQ(integer(memo_of, today), 0) << "Wednesday's start rebuilt the row and remembered it anew";
  // The memo for the earlier day is gone and there is still one in all: it was replaced, not added
  // to.
  EXPECT_EQ(count("SELECT COUNT(*) FROM offline_checks WHERE row_id = 'row-P' AND day_start != ''"), 1);
}

TEST_F(OfflineStartup, RelayCompletesADayFromTheRowTemplate) {
  Slot morning = slot_at("delta-row-P-m", at_d(0, 0, 1), 9 * kHourMs, SlotStatus::Blocked);
  morning.delta = "morning";
  morning.title = "Offline";
  put(morning);
  // The template holds pairs of offset and length in milliseconds: 00:00 for 9 hours, 13:00 for 1
  // hour and 18:00 for 6 hours.
  sql("INSERT INTO meta (key, value) VALUES ('delta_template:row-P', "
      "'[[0,32400000],[46800000,3600000],[64800000,21600000]]')");
  std::ostringstream err;
  {
    auto held = state().lock();
    ASSERT_TRUE(db::relay_offline_slots(held.conn(), std::nullopt, at_d(10, 5), err).ok());
  }
  EXPECT_EQ(err.str(), "");
  // The evening comes from the template, but the missing lunch at 13:00 does not: here the relay
  // completes the end of the day, not its middle.
  const std::vector<std::string> expected{text_d(0, 0, 1) + " 540 morning", text_d(18, 0, 1) + " 360 evening"};
  EXPECT_EQ(offline_layout("row-P"), expected);
}

TEST_F(OfflineStartup, RelayForOnePersonLeavesOtherRowsAlone) {
  add_person("Q", "", false, false, 1);
  for (const char* who : {"P", "Q"}) {
    Slot morning = slot_at(std::string("delta-m-") + who, at_d(0, 0, 1), 11 * kHourMs, SlotStatus::Blocked);
    morning.assignee_id = who;
    morning.row_id = std::string("row-") + who;
    morning.delta = "morning";
    put(morning);
  }
  {
    auto held = state().lock();
    ASSERT_TRUE(db::relay_offline_slots(held.conn(), std::string_view("Q"), at_d(10, 5)).ok());
  }
  EXPECT_EQ(offline_layout("row-P").size(), 1u);
  EXPECT_EQ(offline_layout("row-Q").size(), 2u);
  // A run for one person leaves other rows as they were, so it must not set the mark of a run over
  // all rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE key = 'offline_day_start_rule_1'"), 0);
}

TEST_F(OfflineStartup, FirstRowsRelayStopsAtTheUpperBoundAndSkipsLaidDays) {
  // The mark alone makes Wednesday count as laid, although the row has no slot on that day.
  sql("INSERT INTO meta (key, value) VALUES ('flex:row-P:" + std::to_string(at_d(0, 0, 1).ms()) + "', '1')");
  {
    auto held = state().lock();
    // The bound, the start of day 3, is itself excluded. With day 1 marked and today under way,
    // only day 2 is left.
    ASSERT_TRUE(db::relay_offline_first_rows(held.conn(), at_d(10, 5), at_d(0, 0, 3), false).ok());
  }
  EXPECT_EQ(offline_layout("row-P"), default_days({2}));
}


// The one-time data cleanups, each called on its own.
class DataStartup : public SlotCommandTest {
 protected:
  template <class Step>
  Status run(Step step) {
    auto held = state().lock();
    return step(held.conn());
  }
  Status internal_slots() { return run([](db::Connection& c) { return db::clear_internal_slot_asana_fields(c); }); }
  Status whole_tasks() { return run([](db::Connection& c) { return db::fold_whole_tasks(c, at_d(10, 5)); }); }
  Status offline_fold_back() { return run([](db::Connection& c) { return db::fold_back_offline_adjustments(c); }); }
  bool flag(std::string_view key) { return integer("SELECT COUNT(*) FROM meta WHERE key = ?1", key) == 1; }
  void put_meta(std::string_view key, std::string_view value) {
    sql("INSERT INTO meta (key, value) VALUES ('" + std::string(key) + "', '" + std::string(value) + "')");
  }
  // Sums over the whole row, so it gives a day's total only while the row has Offline time on that
  // one day.
  std::int64_t offline_minutes(std::string_view row_id) {
    std::int64_t total = 0;
    for (const Slot& s : row(row_id)) {
      if (s.is_offline()) total += s.duration_ms / kOneMinute;
    }
    return total;
  }
  static Slot offline(std::string id, ZonedMs start_ms, std::int64_t length_ms, std::string kind) {
    Slot s = slot_at(std::move(id), start_ms, length_ms, SlotStatus::Blocked);
    s.delta = std::move(kind);
    s.title = "Offline";
    return s;
  }
  // The key carries the row id and a moment in milliseconds, which need not be the start of the
  // day.
  static std::string adjust_key(ZonedMs day_ms) { return "offline_adjust:row-P:" + std::to_string(day_ms.ms()); }
};

// Fills the fields the step may clear but leaves asana_path and deadline_at alone; a test adds
// those, or a link in the description, to make a slot count as linked.
Slot asana_fields(Slot s, std::string description) {
  s.asana_gid = "1201";
  s.asana_due = "2030-01-20";
  s.due_prev = "2030-01-18";
  s.description = std::move(description);
  return s;
}

TEST_F(DataStartup, InternalSlotsLoseAsanaFieldsUnlessReallyLinked) {
  struct Case {
    const char* id;
    Slot slot;
    bool cleared;
  };
  // A task link on Asana's own host keeps the fields; the case with another host shows that just
  // having a link is not enough.
  const std::string link = "<p><a href=\"https://app.asana.com/0/0/1201/f\">task</a></p>";
  Slot with_path = asana_fields(slot_at("path", at_d(9), kHourMs), "<p>notes</p>");
  with_path.asana_path = "Project / Section";
  Slot with_deadline = asana_fields(slot_at("deadline", at_d(11), kHourMs), "");
  with_deadline.deadline_at = Deadline(at_d(18));
  Slot offline_slot = asana_fields(offline("off", at_d(0, 0, 1), kHourMs, "morning"), "");
  const std::vector<Case> cases{
      {"plain", asana_fields(slot_at("plain", at_d(13), kHourMs), "<p>notes</p>"), true},
      {"empty", asana_fields(slot_at("empty", at_d(14), kHourMs), ""), true},
      {"other host", asana_fields(slot_at("other host", at_d(15), kHourMs), "<p><a href=\"https://example.com/\">x</a></p>"),
       true},
      {"link", asana_fields(slot_at("link", at_d(16), kHourMs), link), false},
      {"path", with_path, false},
      {"deadline", with_deadline, false},
      {"off", offline_slot, false},
  };
  for (const Case& c : cases) put(c.slot);
  // Gives every slot a modified time, so that the check below can tell a cleared one from one
  // never set.
  sql("UPDATE slots SET asana_modified_at = '2030-01-01T00:00:00.000Z'");
  ASSERT_TRUE(internal_slots().ok());
  for (const Case& c : cases) {
    const auto s = stored(c.id);
    ASSERT_TRUE(s.has_value()) << c.id;
    EXPECT_EQ(s->asana_gid.empty(), c.cleared) << c.id;
    EXPECT_EQ(s->asana_due.empty(), c.cleared) << c.id;
    EXPECT_EQ(s->due_prev.empty(), c.cleared) << c.id;
    EXPECT_EQ(integer("SELECT COUNT(*) FROM slots WHERE id = ?1 AND asana_modified_at = ''", c.id), c.cleared ? 1 : 0)
        << c.id;
  }
  EXPECT_TRUE(flag("internal_slots_1"));

  // This slot would qualify for clearing, but it arrives after the flag is set and so keeps its
  // fields.
  put(asana_fields(slot_at("later", at_d(17), kHourMs), ""));
  ASSERT_TRUE(internal_slots().ok());
  EXPECT_EQ(stored("later")->asana_gid, "1201");
}

TEST_F(DataStartup, WholeTasksFoldOldPieceMarks) {
  // Task T: a pending piece marked 1 tomorrow and two pieces marked 2 with comments.
  Slot keeper = slot_at("T", at_d(9, 0, 1), kHourMs);
  keeper.missed = 1;
  Slot later_keeper = piece(slot_at("T4", at_d(9, 0, 2), kHourMs), "T");
  later_keeper.missed = 1;
  Slot t2 = piece(slot_at("T2", at_d(9, 0, -2), kHourMs), "T");
  t2.missed = 2;
  Slot t3 = piece(slot_at("T3", at_d(9, 0, -1), kHourMs), "T");
  t3.missed = 2;
  // Task U: only pieces marked 2, so it is not collected.
  Slot u = slot_at("U", at_d(13, 0, -1), kHourMs);
  u.missed = 2;
  Slot u2 = piece(slot_at("U2", at_d(13, 0, 1), kHourMs), "U");
  u2.missed = 2;
  // A piece marked 1 before today becomes a free-standing missed record.
  Slot old = piece(slot_at("V2", at_d(15, 0, -1), kHourMs), "V");
  old.missed = 1;
  old.locked = true;
  Slot done = slot_at("W", at_d(17, 0, -1), kHourMs, SlotStatus::Done);
  done.missed = 1;
  put_all({keeper, later_keeper, t2, t3, u, u2, old, done, slot_at("C", at_d(11, 0, 3), kHourMs)});
  // The old status word is written through SQL; the step is expected to turn it into missed.
  sql("UPDATE slots SET status = 'cancelled' WHERE id = 'C'");
  add_comment("c2", "T2");
  add_comment("c3", "T3");

  ASSERT_TRUE(whole_tasks().ok());
  // The pieces marked 2 are folded into T, and their comments must move there instead of being
  // lost with the deleted slots. T4, marked 1 like T, stays a piece of its own.
  EXPECT_FALSE(stored("T2").has_value());
  EXPECT_FALSE(stored("T3").has_value());
  EXPECT_EQ(comment_slot("c2"), "T");
  EXPECT_EQ(comment_slot("c3"), "T");
  // No piece of U is marked 1, so there is nothing to fold into, and deleting the pieces would
  // lose the task.
  EXPECT_TRUE(stored("U").has_value());
  EXPECT_TRUE(stored("U2").has_value());
  const auto v2 = stored("V2");
  ASSERT_TRUE(v2.has_value());
  EXPECT_EQ(v2->status, SlotStatus::Missed);
  EXPECT_EQ(v2->part_of, "");
  EXPECT_FALSE(v2->locked);
  EXPECT_EQ(stored("W")->status, SlotStatus::Done);
  EXPECT_EQ(stored("T4")->part_of, "T");
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots WHERE status = 'missed' AND id = 'C'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots WHERE missed != 0"), 0);
  EXPECT_TRUE(flag("whole_tasks_1"));

  // Puts the old form back with the flag already set: the step must now leave it as it is.
  sql("UPDATE slots SET status = 'cancelled', missed = 2 WHERE id = 'C'");
  ASSERT_TRUE(whole_tasks().ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM slots WHERE status = 'cancelled' AND missed = 2"), 1);
}

TEST_F(DataStartup, NegativeAdjustmentGivesOfflineTimeBack) {
  put_all({offline("m", at_d(0, 0, 1), 8 * kHourMs, "morning"), offline("e", at_d(20, 0, 1), 4 * kHourMs, "evening")});
  // The value stands for one hour taken away, so the step adds it: 8 + 4 + 1 = 13 hours. The key
  // names 03:00, not the day start, and still applies to that day.
  put_meta(adjust_key(at_d(3, 0, 1)), "-3600000");
  put_meta("offline_cut:row-P:" + std::to_string(at_d(0, 0, 1).ms()), "1");
  ASSERT_TRUE(offline_fold_back().ok());
  EXPECT_EQ(offline_minutes("row-P"), 13 * 60);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 15) = 'offline_adjust:'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 12) = 'offline_cut:'"), 0);
  EXPECT_TRUE(flag("offline_uncut_1"));

  // With the flag set, a new adjustment is neither applied nor removed.
  put_meta(adjust_key(at_d(0, 0, 1)), "-3600000");
  ASSERT_TRUE(offline_fold_back().ok());
  EXPECT_EQ(offline_minutes("row-P"), 13 * 60);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 15) = 'offline_adjust:'"), 1);
}

TEST_F(DataStartup, PositiveAdjustmentRelaysTheDayToSixteenHours) {
  put_all({offline("m", at_d(0, 0, 1), 8 * kHourMs, "morning"), offline("e", at_d(20, 0, 1), 4 * kHourMs, "evening")});
  // The hour itself is not added or taken off, which would give 13 or 11: the day is laid again to
  // the full 16. The value is written with its plus sign, which must parse too.
  put_meta(adjust_key(at_d(0, 0, 1)), "+3600000");
  ASSERT_TRUE(offline_fold_back().ok());
  EXPECT_EQ(offline_minutes("row-P"), 16 * 60);
}

TEST_F(DataStartup, AdjustmentsThatChangeNothingOrDoNotParseAreOnlyRemoved) {
  put_all({offline("m", at_d(0, 0, 1), 8 * kHourMs, "morning"), offline("e", at_d(20, 0, 1), 4 * kHourMs, "evening")});
  const auto before = row("row-P");
  const auto stamp = updated_at();
  // Zero is well formed but changes nothing. The next four keys lack the day, lack the row id,
  // have a word for the day, or have a letter after the number.
  put_meta(adjust_key(at_d(0, 0, 1)), "0");
  put_meta("offline_adjust:row-P", "-3600000");
  put_meta("offline_adjust::" + std::to_string(at_d(0, 0, 1).ms()), "-3600000");
  put_meta("offline_adjust:row-P:tomorrow", "-3600000");
  put_meta("offline_adjust:row-P:" + std::to_string(at_d(0, 0, 1).ms()) + "x", "-3600000");
  // Has an e where the prefix has its colon, so it is no adjustment and must stay.
  put_meta("offline_adjusted:row-P:" + std::to_string(at_d(0, 0, 1).ms()), "-3600000");
  ASSERT_TRUE(offline_fold_back().ok());
  EXPECT_EQ(row("row-P"), before);
  EXPECT_EQ(updated_at(), stamp);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 15) = 'offline_adjust:'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 16) = 'offline_adjusted'"), 1);
}

TEST_F(DataStartup, AFailedFoldBackLeavesNothingBehindAndTheNextStepsStillRun) {
  put_all({offline("m", at_d(0, 0, 1), 8 * kHourMs, "morning"), offline("e", at_d(20, 0, 1), 4 * kHourMs, "evening")});
  put_meta(adjust_key(at_d(0, 0, 1)), "-3600000");
  // Refuses the removal of the adjustment, so the step fails at a point where it may already have
  // changed slots.
  sql("CREATE TRIGGER refuse_adjust_delete BEFORE DELETE ON meta "
      "WHEN substr(old.key, 1, 15) = 'offline_adjust:' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  std::ostringstream err;
  bool next_ran = false;
  auto cleanups = db::data_startup_cleanups([] { return at_d(10, 5); });
  // The text beside the function opens the error line if the step fails, as in the line expected
  // for the Offline step below.
  cleanups.push_back({"next skipped: ", [&next_ran](db::Connection&) {
                        next_ran = true;
                        return Status{};
                      }});
  {
    auto held = state().lock();
    db::run_startup_cleanups(held.conn(), cleanups, err);
  }
  EXPECT_EQ(err.str(), "offline cleanup skipped: refused\n");
  EXPECT_TRUE(next_ran);
  // The step is all or nothing: the row still has 12 hours, not 13, the adjustment is kept and the
  // flag is unset, so a later start can try again.
  EXPECT_EQ(count("SELECT COUNT(*) FROM meta WHERE substr(key, 1, 15) = 'offline_adjust:'"), 1);
  EXPECT_FALSE(flag("offline_uncut_1"));
  EXPECT_TRUE(flag("internal_slots_1"));
  EXPECT_TRUE(flag("whole_tasks_1"));
  EXPECT_EQ(offline_minutes("row-P"), 12 * 60);
}

TEST_F(DataStartup, FreshDatabaseSetsEveryOneTimeFlag) {
  std::ostringstream err;
  {
    auto held = state().lock();
    db::run_startup_cleanups(held.conn(), db::startup_cleanups([] { return at_d(10, 5); }), err);
  }
  EXPECT_EQ(err.str(), "");
  // The first three flags come from the data steps and offline_clock_relaid from the Offline
  // steps, so the full list must hold both kinds.
  for (const char* key : {"internal_slots_1", "whole_tasks_1", "offline_uncut_1", "offline_clock_relaid"}) {
    EXPECT_TRUE(flag(key)) << key;
  }
}

}  // namespace
}  // namespace tidemarrow::testing
