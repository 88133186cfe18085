/*
 * Loads timeline snapshots from a seeded test database and checks what gets through: the history
 * cut, the order of people, the narrowing to one viewer, and what a load changes or leaves alone.
 * Tests put rows in through the fixture's helpers, then read them back either with a plain load on
 * a held connection or through db_get_timeline, which can also move overlapping slots before it
 * answers. The clocks are fixed, so cut and stamps come out the same on each run. Two tests at the
 * top need no database, since they check pure text functions.
 */
#include "readmodel/snapshot_loading.hh"

#include <gtest/gtest.h>

#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/slot_queries.hh"
#include "support/db_fixture.hh"
#include "support/scheduling_fixtures.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow::db {
namespace {

using namespace testing_rows;
using testing::must;
using testing::TestDatabase;

// Tuesday 2026-03-10 15:20 in the app zone; the history cut is 7 March.
const ZonedMs kNow = testing::zoned("2026-03-10T15:20:00.000Z");
const char* const kCut = "2026-03-07T00:00:00.000Z";
// Feeds the UTC clock, which shows up as updated_at when none is stored. It need not agree with
// kNow, which alone drives the history cut.
constexpr UtcMs kStampMs{1'773'000'000'000};

Clocks fixed_clocks() { return Clocks{[] { return kStampMs; }, [] { return kNow; }}; }

// Derives the row id from the person, so "ann" goes to "row-ann", matching the rows SetUp inserts.
// The person is copied, not moved, because the same call also reads it to build the row id. The
// duration follows from the times: 09:00 to 10:00 gives one hour.
Slot slot_at(std::string id, std::string person, std::string start, std::string end) {
  Slot s = testing::make_slot(std::move(id), person, "row-" + person, start, end);
  s.duration_ms = s.end_at - s.start_at;
  return s;
}

class SnapshotLoadingTest : public ::testing::Test {
 protected:
  // "lost" points at a team that does not exist and has no person row, so a full load has three
  // people but two rows. Its sort order of 9 is the highest, so if it comes first, the unknown
  // team put it there and not the number.
  void SetUp() override {
    with_conn([](Connection& c) {
      for (const char* sql : {
               "INSERT INTO teams (id, name, sort_order, admin_id) VALUES ('t1', 'One', 0, 'boss')",
               "INSERT INTO teams (id, name, sort_order, admin_id) VALUES ('t2', 'Two', 1, '')",
               "INSERT INTO assignees (id, name, avatar_color, sort_order, team_id) "
               "VALUES ('boss', 'Boss', '#111111', 0, 't1')",
               "INSERT INTO assignees (id, name, avatar_color, sort_order, team_id) "
               "VALUES ('ann', 'Ann', '#222222', 1, 't2')",
               "INSERT INTO assignees (id, name, avatar_color, sort_order, team_id) "
               "VALUES ('lost', 'Lost', '#333333', 9, 'no-such-team')",
               "INSERT INTO person_rows (id, assignee_id, sort_order) VALUES ('row-boss', 'boss', 0)",
               "INSERT INTO person_rows (id, assignee_id, sort_order) VALUES ('row-ann', 'ann', 0)",
           }) {
        must(c, sql);
      }
    });
  }
  // The lock lives just as long as f runs, so a later call that takes the database state can lock
  // it for itself.
  template <class F>
  void with_conn(F f) {
    DbState::Lock held = db_.state().lock();
    f(held.conn());
  }
  // A failed ASSERT inside the lambda leaves the lambda only: the test is marked as failed but
  // carries on without the slot.
  void store(const Slot& s) {
    with_conn([&](Connection& c) { ASSERT_TRUE(insert_slot(c, s, s.row_id).ok()); });
  }
  void comment(std::string id, std::string slot_id) {
    with_conn([&](Connection& c) {
      ASSERT_TRUE(c.execute("INSERT INTO comments (id, slot_id, author_id, body, created_at) "
                            "VALUES (?1, ?2, 'ann', 'hi', '2026-03-01T08:00:00.000Z')",
                            id, slot_id)
                      .ok());
    });
  }
  // Reads without the re-lay, so slots come back at their stored times. On an error the test fails
  // here but gets an empty snapshot, which keeps the caller from dereferencing a failed result.
  TimelineSnapshot load(std::optional<std::string_view> viewer = std::nullopt) {
    DbState::Lock held = db_.state().lock();
    auto snap = load_snapshot_for_viewer(held.conn(), viewer, fixed_clocks());
    EXPECT_TRUE(snap.ok()) << (snap.ok() ? "" : snap.error_text());
    return snap.ok() ? *snap : TimelineSnapshot{};
  }
  // Takes no lock itself, because db_get_timeline is handed the state and not a held connection.
  // Comparing the serialized text covers each written field at once.
  std::string timeline_json() {
    auto snap = db_get_timeline(db_.state(), kWholeSnapshot, fixed_clocks());
    EXPECT_TRUE(snap.ok());
    return snap.ok() ? serialize_timeline_snapshot(*snap) : "";
  }

  TestDatabase db_;
  // Must stay below db_: members are initialised in the order they are declared, and this one is
  // built from db_.
  testing::TestCalendar cal = db_.calendar();
};

std::vector<std::string> person_ids(const TimelineSnapshot& s) {
  std::vector<std::string> ids;
  for (const Assignee& a : s.assignees) ids.push_back(a.id);
  return ids;
}
std::vector<std::string> comment_ids(const TimelineSnapshot& s) {
  std::vector<std::string> ids;
  for (const SlotComment& c : s.comments) ids.push_back(c.id);
  return ids;
}

TEST(HistoryCutTest, MovesAtTheAppZonesMidnight) {
  EXPECT_EQ(history_cut_text(kNow), kCut);
  const ZonedMs midnight = testing::zoned("2026-03-11T00:00:00.000Z");
  // The cut is a whole number of days back from the current date: one millisecond before midnight
  // it is still 10 March, giving 7 March, and at midnight it is 11 March, giving 8 March.
  EXPECT_EQ(history_cut_text(midnight - Duration(1)), kCut);
  EXPECT_EQ(history_cut_text(midnight), "2026-03-08T00:00:00.000Z");
}

TEST(DayAnchorsTextTest, OnlyAWholeArrayOfIntegerPairsReads) {
  EXPECT_EQ(parse_day_anchors(" [[1, 2], [3, -4]] "), (std::vector<DayAnchor>{{ZonedMs(1), Duration(2)}, {ZonedMs(3), Duration(-4)}}));
  // One bad element empties the whole result: "[[1, 2], 7]" does not keep its good first pair.
  // Fractions and quoted numbers count as bad too.
  for (const char* bad : {"", "[[1, 2]] x", "[[1]]", "[[1, 2, 3]]", "[[1.5, 2]]", "{}", "[[\"1\", 2]]",
                          "[[1, 2], 7]"}) {
    EXPECT_TRUE(parse_day_anchors(bad).empty()) << bad;
  }
}

TEST_F(SnapshotLoadingTest, TheHistoryCutKeepsSlotsEndingAtItWithTheirComments) {
  // The cut looks at the end of a slot, not its start. This one starts on 6 March but ends exactly
  // at the cut and stays; the next ends one millisecond earlier and goes, taking its comment with
  // it.
  store(slot_at("at-cut", "ann", "2026-03-06T23:00:00.000Z", kCut));
  store(slot_at("just-before", "ann", "2026-03-06T22:00:00.000Z", "2026-03-06T23:59:59.999Z"));
  store(slot_at("future", "ann", "2026-03-12T09:00:00.000Z", "2026-03-12T10:00:00.000Z"));
  comment("c-at-cut", "at-cut");
  comment("c-before", "just-before");

  const TimelineSnapshot snap = load();
  EXPECT_EQ(ids_of(snap.slots), (std::vector<std::string>{"at-cut", "future"}));
  EXPECT_EQ(comment_ids(snap), std::vector<std::string>{"c-at-cut"});
}

TEST_F(SnapshotLoadingTest, PeopleWithoutAKnownDepartmentComeFirst) {
  const TimelineSnapshot snap = load();
  // "boss" precedes "ann" because team t1 sorts before t2.
  EXPECT_EQ(person_ids(snap), (std::vector<std::string>{"lost", "boss", "ann"}));
  EXPECT_EQ(snap.teams.size(), 2u);
  EXPECT_EQ(snap.rows.size(), 2u);
  EXPECT_EQ(snap.anchor_start, "2026-01-06T00:00:00.000Z");
  EXPECT_EQ(snap.updated_at, format_utc_stamp(kStampMs));  // not stored: the current instant
}

TEST_F(SnapshotLoadingTest, ALoadRefreshesTheEnginesDayStartsAndLabelsOfflineKindsInTheSnapshotOnly) {
  with_conn([](Connection& c) {
    // Changes the table behind the calendar's back. The load has to bring the new value over,
    // which is why the calendar is asked only after load() below: 28,800,000 ms is eight hours.
    must(c, "UPDATE assignees SET day_anchors = '[[0, 28800000]]' WHERE id = 'ann'");
  });
  Slot off = slot_at("off", "ann", "2026-03-12T08:00:00.000Z", "2026-03-12T09:00:00.000Z");
  off.delta = "lunch";
  off.status = SlotStatus::Blocked;
  store(off);

  const TimelineSnapshot snap = load();
  EXPECT_EQ(cal.get().day_anchors_of("ann"), (std::vector<DayAnchor>{{ZonedMs(0), Duration(28'800'000)}}));
  ASSERT_EQ(snap.slots.size(), 1u);
  EXPECT_EQ(snap.slots[0].delta, "morning");
  // Reads the stored slot again after the load to show that "morning" was put on the snapshot's
  // copy and not written back.
  with_conn([](Connection& c) { EXPECT_EQ(slot_by_id(c, "off")->delta, "lunch"); });
}

TEST_F(SnapshotLoadingTest, TheViewerNarrowsTheSnapshot) {
  store(slot_at("ann-1", "ann", "2026-03-12T09:00:00.000Z", "2026-03-12T10:00:00.000Z"));
  Slot later = slot_at("ann-2", "ann", "2026-03-12T14:00:00.000Z", "2026-03-12T15:00:00.000Z");
  // A piece of another slot must be kept for its owner just like a whole one.
  later.part_of = "ann-1";
  store(with_order(later, 1));
  store(slot_at("boss-1", "boss", "2026-03-12T09:00:00.000Z", "2026-03-12T10:00:00.000Z"));
  comment("c-ann", "ann-1");
  // Holes are registered on the connection, not inserted with SQL as the other rows are.
  with_conn([](Connection& c) { c.open_holes().add({"ann-1"}); });

  // No sign-in behind the call: everyone.
  {
    // Each block holds its own lock and drops it at the closing brace, before the next block locks
    // again.
    DbState::Lock held = db_.state().lock();
    const TimelineSnapshot whole = *load_visible_snapshot(held.conn(), kWholeSnapshot, fixed_clocks());
    EXPECT_EQ(person_ids(whole).size(), 3u);
    EXPECT_EQ(whole.slots.size(), 3u);
  }
  {
    DbState::Lock held = db_.state().lock();
    // A viewer who matches nobody is not an error: the lists are empty, while the anchor and the
    // stamp are still filled in.
    const TimelineSnapshot nobody = *load_visible_snapshot(held.conn(), "", fixed_clocks());
    EXPECT_TRUE(nobody.assignees.empty());
    EXPECT_TRUE(nobody.rows.empty());
    EXPECT_TRUE(nobody.slots.empty());
    EXPECT_TRUE(nobody.comments.empty());
    EXPECT_TRUE(nobody.holes.empty());
    EXPECT_EQ(nobody.anchor_start, "2026-01-06T00:00:00.000Z");
    EXPECT_FALSE(nobody.updated_at.empty());
  }
  {
    DbState::Lock held = db_.state().lock();
    const TimelineSnapshot own = *load_visible_snapshot(held.conn(), "ann", fixed_clocks());
    EXPECT_EQ(person_ids(own), std::vector<std::string>{"ann"});
    EXPECT_EQ(ids_of(own.slots), (std::vector<std::string>{"ann-1", "ann-2"}));
    EXPECT_EQ(comment_ids(own), std::vector<std::string>{"c-ann"});
    EXPECT_EQ(own.holes, std::vector<std::string>{"ann-1"});
  }
}

TEST_F(SnapshotLoadingTest, GetTimelineWritesNothingWhenNothingMovedAndRepeatsItselfExactly) {
  store(slot_at("a", "ann", "2026-03-12T09:00:00.000Z", "2026-03-12T10:00:00.000Z"));
  // Same person and same hour as "a", so the first timeline call has something to move.
  store(with_order(slot_at("b", "ann", "2026-03-12T09:00:00.000Z", "2026-03-12T10:00:00.000Z"), 1));
  store(slot_at("c", "boss", "2026-03-12T11:00:00.000Z", "2026-03-12T12:00:00.000Z"));

  const std::string first = timeline_json();  // lays the overlapping pair out
  std::vector<Slot> after_first;
  with_conn([&](Connection& c) {
    after_first = *all_slots(c);
    // A marker for later writes: a call that stamped updated_at again would replace "kept". The
    // UPDATE needs the row to exist, and a freshly seeded database has none, so it has to come
    // after the steps above.
    must(c, "UPDATE meta SET value = 'kept' WHERE key = 'updated_at'");
  });
  EXPECT_NE(after_first[0].start_at, after_first[1].start_at);

  const std::string second = timeline_json();
  const std::string third = timeline_json();
  with_conn([&](Connection& c) {
    EXPECT_EQ(*all_slots(c), after_first);
    EXPECT_EQ(*read_meta_value(c, "updated_at"), "kept");
  });
  EXPECT_EQ(second, third);
  EXPECT_NE(second.find("\"updatedAt\":\"kept\""), std::string::npos);

  // The snapshot built from the re-lay's own read equals a plain load.
  EXPECT_EQ(second, serialize_timeline_snapshot(load()));
}

TEST_F(SnapshotLoadingTest, AFailedRelayoutIsPrintedAndTheSnapshotStillComes) {
  store(slot_at("a", "ann", "2026-03-12T09:00:00.000Z", "2026-03-12T10:00:00.000Z"));
  store(with_order(slot_at("b", "ann", "2026-03-12T09:00:00.000Z", "2026-03-12T10:00:00.000Z"), 1));
  with_conn([](Connection& c) {
    // Makes each UPDATE on slots fail while reads still work. The overlapping pair forces the
    // re-lay to try one.
    must(c, "CREATE TRIGGER frozen BEFORE UPDATE ON slots BEGIN SELECT RAISE(ABORT, 'frozen'); END");
  });
  ::testing::internal::CaptureStderr();
  auto snap = db_get_timeline(db_.state(), kWholeSnapshot, fixed_clocks());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->slots.size(), 2u);
  // Compares the whole captured output, so a second line on stderr would fail the test too.
  EXPECT_EQ(printed, "layout skipped: frozen\n");
}

TEST_F(SnapshotLoadingTest, AnEmptyDatabaseGivesEmptyLists) {
  with_conn([](Connection& c) { must(c, "DELETE FROM assignees; DELETE FROM person_rows; DELETE FROM teams"); });
  const TimelineSnapshot snap = load();
  EXPECT_TRUE(snap.assignees.empty() && snap.teams.empty() && snap.rows.empty() && snap.slots.empty());
  EXPECT_EQ(snap.anchor_start, "2026-01-06T00:00:00.000Z");
}

TEST_F(SnapshotLoadingTest, AFailingStatementEndsTheLoadAndIsLoggedByItsLockingCallers) {
  // With the table gone, the load fails as a whole and does not return a snapshot without
  // comments.
  with_conn([](Connection& c) { must(c, "DROP TABLE comments"); });
  auto snap = lock_and_load_snapshot(db_.state(), kWholeSnapshot, fixed_clocks());
  ASSERT_FALSE(snap.ok());
  EXPECT_NE(snap.error_text().find("comments"), std::string::npos);
}

}  // namespace
}  // namespace tidemarrow::db
