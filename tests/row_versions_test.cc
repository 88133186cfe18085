/*
 * Checks the version text of a timeline row, which is a cut in milliseconds, a colon and a hash of
 * the row's slots, and the check that refuses a save sent with an outdated one. The first tests
 * hash slots held in memory through version_of. The fixture's tests store two slots and compare
 * what the database side computes. Both sides must agree, because a page gets its version from
 * loaded slots while the check hashes the stored ones again.
 */
#include "store/row_versions.hh"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "store/row_mapping.hh"
#include "support/db_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using testing::make_slot;
using testing::TestDatabase;

const ZonedMs kCut = testing::zoned("2026-03-01T00:00:00.000Z");
const ZonedMs kNextCut = testing::zoned("2026-03-02T00:00:00.000Z");

// The pointers handed to row_version point into `slots`, which stays alive and unchanged for the
// whole call.
std::string version_of(const std::vector<Slot>& slots, ZonedMs cut = kCut) {
  std::vector<const Slot*> shown;
  for (const Slot& s : slots) shown.push_back(&s);
  return row_version(cut, shown);
}

TEST(RowVersionTest, EveryStoredFieldCountsAndTheOrderDoesNot) {
  const Slot a = make_slot("a", "p", "row-p");
  const Slot b = make_slot("b", "p", "row-p", "2026-03-02T11:00:00.000Z", "2026-03-02T12:00:00.000Z");
  const std::string base = version_of({a, b});
  EXPECT_EQ(version_of({b, a}), base);
  // With position 0, rfind tries only the start of the text, so this pins the cut as the prefix:
  // here 1772323200000 and a colon.
  EXPECT_EQ(base.rfind(std::to_string(kCut.ms()) + ":", 0), 0u) << base;
  EXPECT_NE(version_of({a}), base);
  EXPECT_NE(version_of({a, b}, kNextCut), base);

  // Each change is made alone on a fresh copy of `a`, so a field missing from the hash fails under
  // its own name.
  const std::vector<std::pair<const char*, std::function<void(Slot&)>>> changes = {
      {"title", [](Slot& s) { s.title = "Other"; }},
      {"start", [](Slot& s) { s.start_at = testing::zoned("2026-03-02T09:15:00.000Z"); }},
      {"length", [](Slot& s) { s.duration_ms += Duration(1); }},
      {"order", [](Slot& s) { s.sort_order = 5; }},
      {"status", [](Slot& s) { s.status = SlotStatus::Done; }},
      {"lock", [](Slot& s) { s.locked = true; }},
      {"person", [](Slot& s) { s.assignee_id = "q"; }},
      {"piece of", [](Slot& s) { s.part_of = "x"; }},
      {"description", [](Slot& s) { s.description = "<p>x</p>"; }},
      {"estimate", [](Slot& s) { s.estimate = true; }},
      {"a title moved into the description", [](Slot& s) {
         // Title and description joined read the same before and after, so a hash that ran the
         // fields together without marking where each ends would miss this change.
         s.description = s.title + s.description;
         s.title.clear();
       }},
  };
  for (const auto& [what, change] : changes) {
    Slot changed = a;
    change(changed);
    EXPECT_NE(version_of({changed, b}), base) << what;
  }
}

// Versions reach pages and outlive a restart of the service: a version of
// the same stored slots is the same text from build to build.
TEST(RowVersionTest, AVersionIsTheSameTextFromBuildToBuild) {
  const Slot a = make_slot("a", "p", "row-p");
  const Slot b = make_slot("b", "p", "row-p", "2026-03-02T11:00:00.000Z", "2026-03-02T12:00:00.000Z");
  // The expected texts are written out: computed here, they would change together with the hash
  // and hide the difference. An empty row has a version of its own too.
  EXPECT_EQ(version_of({a, b}), "1772323200000:beac548564a697bc");
  EXPECT_EQ(version_of({}), "1772323200000:a8c7f832281a39c5");
}

// Two rows hashed side by side get the versions each gets alone, whichever
// is the longer.
TEST(RowVersionTest, TwoRowsAtOnceGetTheVersionsEachGetsAlone) {
  const Slot a = make_slot("a", "p", "row-p");
  const Slot b = make_slot("b", "p", "row-p", "2026-03-02T11:00:00.000Z", "2026-03-02T12:00:00.000Z");
  Slot c = make_slot("c", "q", "row-q");
  // The long description makes any row holding `c` much longer than the other one, so the two
  // hashes end far apart.
  c.description = std::string(300, 'x');
  const struct {
    const char* what;
    std::vector<Slot> first;
    std::vector<Slot> second;
  } cases[] = {
      {"both empty", {}, {}},
      {"the first empty", {}, {a, b}},
      {"the second empty", {a}, {}},
      {"the first longer", {a, b, c}, {b}},
      {"the second longer", {a}, {c, b}},
      {"the same slots", {a, b}, {b, a}},
  };
  for (const auto& k : cases) {
    std::vector<const Slot*> first;
    std::vector<const Slot*> second;
    for (const Slot& s : k.first) first.push_back(&s);
    for (const Slot& s : k.second) second.push_back(&s);
    const std::array<std::string, 2> both = row_versions(kCut, first, second);
    EXPECT_EQ(both[0], row_version(kCut, first)) << k.what;
    EXPECT_EQ(both[1], row_version(kCut, second)) << k.what;
  }
}

class RowVersionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::insert_person(db_.conn(), "p");
    // "old" lies between the two cuts and "a" after both, so moving from kCut to kNextCut leaves
    // "old" behind.
    for (const Slot& s : {make_slot("old", "p", "row-p", "2026-03-01T09:00:00.000Z", "2026-03-01T10:00:00.000Z"),
                          make_slot("a", "p", "row-p", "2026-03-03T09:00:00.000Z", "2026-03-03T10:00:00.000Z")}) {
      ASSERT_TRUE(insert_slot(db_.conn(), s, s.row_id).ok());
    }
  }
  // A failed read is recorded as a test failure and gives an empty string, so the calling test
  // still runs on.
  std::string stored(ZonedMs cut) {
    Result<std::string> v = stored_row_version(db_.conn(), "row-p", cut);
    EXPECT_TRUE(v.ok());
    return v.ok() ? v.value() : std::string();
  }
  // Turns the outcome into one text, so that a case can expect either "ok" or the exact refusal.
  std::string check(const std::vector<std::string>& touched, const std::vector<RowVersion>& sent) {
    Status s = check_row_versions(db_.conn(), touched, sent);
    return s.ok() ? "ok" : s.error_text();
  }
  TestDatabase db_;
};

TEST_F(RowVersionCheckTest, OnlyTheStoredVersionOfEveryTouchedRowPasses) {
  const std::string seen = stored(kCut);
  const std::string stale(kTimelineChangedMeanwhile);
  struct Case {
    const char* what;
    std::vector<std::string> touched;
    std::vector<RowVersion> sent;
    std::string expect;
  };
  // A row touched twice needs its version sent once, and an empty row id needs none. Every faulty
  // version gets the same refusal as a stale one, even text that cannot be parsed.
  const std::vector<Case> cases = {
      {"the stored version", {"row-p", "row-p", ""}, {{"row-p", seen}}, "ok"},
      {"nothing touched", {}, {}, "ok"},
      {"a touched row left out", {"row-p"}, {{"row-q", seen}}, stale},
      {"another version", {"row-p"}, {{"row-p", version_of({})}}, stale},
      {"not a version", {"row-p"}, {{"row-p", "x"}}, stale},
      {"a version without its cut", {"row-p"}, {{"row-p", seen.substr(seen.find(':'))}}, stale},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.touched, c.sent), c.expect) << c.what;
}

TEST_F(RowVersionCheckTest, AVersionStaysValidAfterTheCutHasMovedOnAndNotAfterAWrite) {
  // The page was shown the row from the earlier cut, the old slot included;
  // the check hashes the row again from that cut, not from today's.
  const std::string seen = stored(kCut);
  EXPECT_NE(stored(kNextCut), seen);
  EXPECT_EQ(check({"row-p"}, {{"row-p", seen}}), "ok");
  // The title is changed by plain SQL, past the store's own functions, so the refusal can come
  // only from hashing the stored slots again.
  ASSERT_TRUE(db_.conn().execute("UPDATE slots SET title = 'Renamed' WHERE id = 'a'").ok());
  EXPECT_EQ(check({"row-p"}, {{"row-p", seen}}), std::string(kTimelineChangedMeanwhile));
}

TEST_F(RowVersionCheckTest, TheSnapshotsVersionIsTheStoredOne) {
  // An unknown id adds nothing, and two slots of one row give that row twice: the check above
  // accepts such repeats.
  Result<std::vector<std::string>> rows = stored_rows_of_slots(db_.conn(), {"a", "gone", "old"});
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows.value(), (std::vector<std::string>{"row-p", "row-p"}));
  std::vector<PersonRow> shown = {PersonRow{"row-p", "p", 0, ""}, PersonRow{"row-empty", "q", 0, ""}};
  // The slots are listed with the later one first, which must not matter to the version.
  std::vector<Slot> loaded = {make_slot("a", "p", "row-p", "2026-03-03T09:00:00.000Z", "2026-03-03T10:00:00.000Z"),
                              make_slot("old", "p", "row-p", "2026-03-01T09:00:00.000Z", "2026-03-01T10:00:00.000Z")};
  set_row_versions(shown, loaded, kCut);
  EXPECT_EQ(shown[0].version, stored(kCut));
  // A shown row without any loaded slot still gets a version, that of an empty row, rather than an
  // empty text.
  EXPECT_EQ(shown[1].version, version_of({}));
}

}  // namespace
}  // namespace tidemarrow::db
