// The four reads an import's fetch starts from, on a real database.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ops/asana/asana_import_db.hh"
#include "support/slot_command_fixture.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

// Seeds slots, people and profile stamps in a database, then checks what read_import_baselines
// gathers from them. The result has four parts: the last stamp per task gid, active and finished
// tasks keyed by the person's Asana gid, and the profiles still fresh. Rows must be in place
// before read() is called, since each call returns a snapshot of the tables as they then stand.
class ImportBaselinesTest : public SlotCommandTest {
 protected:
  // The per-person lists are keyed by this asana_gid, so Q's tasks are found under "uQ", not under
  // the local id "Q".
  ImportBaselinesTest() {
    add_person("Q");
    sql("UPDATE assignees SET asana_gid = 'uQ' WHERE id = 'Q'");
  }
  // A slot of Q (linked) or P (not linked) with a task gid and stamp.
  void linked(std::string id, std::string person, std::string gid, std::string stamp, SlotStatus status, int hour) {
    Slot s = slot_at(id, at_d(hour), kHourMs, status);
    s.assignee_id = person;
    s.row_id = "row-" + person;
    s.asana_gid = std::move(gid);
    put(s);
    // The stamp needs its own UPDATE after put(): with no row of that id yet, the statement would
    // change nothing and report no error.
    sql("UPDATE slots SET asana_modified_at = '" + stamp + "' WHERE id = '" + id + "'");
  }
  void profile(std::string gid, std::string value) {
    sql("INSERT INTO meta (key, value) VALUES ('asana_profile:" + gid + "', '" + value + "')");
  }
  ImportBaselines read(ZonedMs now_ms = at_d(10)) {
    auto b = read_import_baselines(state(), now_ms);
    EXPECT_TRUE(b.ok()) << b.error_text();
    // A failed read is recorded as a test failure and gives empty baselines, so the caller never
    // takes a value out of an error.
    return b.ok() ? std::move(b).value() : ImportBaselines{};
  }
};

TEST_F(ImportBaselinesTest, ADatabaseWithoutLinksGivesNothing) {
  put(slot_at("plain", at_d(9), kHourMs));
  const ImportBaselines b = read();
  EXPECT_TRUE(b.modified_by_gid.empty());
  EXPECT_TRUE(b.active_by_person.empty());
  EXPECT_TRUE(b.done_by_person.empty());
  EXPECT_TRUE(b.fresh_profiles.empty());
}

TEST_F(ImportBaselinesTest, PiecesOfOneTaskCountOnceAndEachStatusGoesToItsList) {
  linked("a1", "Q", "tA", "S1", SlotStatus::Pending, 8);
  linked("a2", "Q", "tA", "S1", SlotStatus::Started, 9);
  linked("a3", "Q", "tA", "S1", SlotStatus::Return, 10);
  // tB has one open and one finished piece, so it belongs in both lists.
  linked("half-open", "Q", "tB", "S2", SlotStatus::Pending, 11);
  linked("half-done", "Q", "tB", "S2", SlotStatus::Done, 12);
  // Two stamps for one task tell the readers apart: modified_by_gid keeps "second", while the done
  // list keeps "first".
  linked("d1", "Q", "tC", "first", SlotStatus::Done, 13);
  linked("d2", "Q", "tC", "second", SlotStatus::Done, 14);
  linked("unstamped", "Q", "tD", "", SlotStatus::Done, 15);
  // Blocked, Reserved and Missed belong to neither list; the exact comparisons below would fail if
  // one slipped in.
  for (auto [id, status, hour] : {std::tuple("b", SlotStatus::Blocked, 16), std::tuple("r", SlotStatus::Reserved, 17),
                                  std::tuple("m", SlotStatus::Missed, 18)}) {
    linked(id, "Q", std::string("t-") + id, "S", status, hour);
  }
  linked("unlinked-person", "P", "tP", "SP", SlotStatus::Pending, 8);

  const ImportBaselines b = read();
  EXPECT_EQ(b.modified_by_gid.at("tA"), "S1");
  EXPECT_EQ(b.modified_by_gid.at("tC"), "second");  // the last row met
  EXPECT_EQ(b.modified_by_gid.at("tP"), "SP");      // any person's slot
  EXPECT_FALSE(b.modified_by_gid.contains("tD"));   // an empty stamp is no stamp

  ASSERT_EQ(b.active_by_person.size(), 1u);
  EXPECT_EQ(b.active_by_person.at("uQ"), (std::vector<std::string>{"tA", "tB"}));
  ASSERT_EQ(b.done_by_person.size(), 1u);
  using Done = std::vector<std::pair<std::string, std::string>>;
  // Duplicates are dropped by gid, not by gid and stamp, or tC would appear twice. tD stays
  // despite its empty stamp.
  EXPECT_EQ(b.done_by_person.at("uQ"), (Done{{"tB", "S2"}, {"tC", "first"}, {"tD", ""}}));
}

TEST_F(ImportBaselinesTest, AProfileIsFreshForSevenDaysLessOneMillisecond) {
  const std::int64_t now = at_d(10).ms();
  struct Case {
    const char* gid;
    std::string value;
    bool fresh;
  };
  // The age must be strictly below the limit, and a future stamp counts as fresh. Text must be a
  // whole number: a plus sign passes, a blank or trailing letters do not. The last value is the
  // smallest 64-bit integer, where a plain now minus stamp would overflow.
  const std::vector<Case> cases = {
      {"exactly-a-week", std::to_string(now - kAsanaProfileMaxAgeMs), false},
      {"just-inside", std::to_string(now - kAsanaProfileMaxAgeMs + 1), true},
      {"future", std::to_string(now + kDayMs), true},
      {"plus-sign", "+" + std::to_string(now), true},
      {"empty", "", false},
      {"blank-before", " " + std::to_string(now), false},
      {"letters-after", std::to_string(now) + "ms", false},
      {"lone-sign", "-", false},
      {"far-past", "-9223372036854775808", false},
  };
  // All the values are stored before one read, so an unreadable one must neither fail the read nor
  // hide the others.
  for (const Case& c : cases) profile(c.gid, c.value);
  const ImportBaselines b = read(ZonedMs(now));
  for (const Case& c : cases) EXPECT_EQ(b.fresh_profiles.contains(c.gid), c.fresh) << c.gid;
}

TEST_F(ImportBaselinesTest, AStampThatIsNotTextFailsTheReadAndIsLogged) {
  linked("a1", "Q", "tA", "S1", SlotStatus::Pending, 8);
  // X'41' is a blob, not text, even though its single byte is the letter A.
  sql("UPDATE slots SET asana_modified_at = X'41' WHERE id = 'a1'");
  const std::size_t before = error_log_lines();
  EXPECT_FALSE(read_import_baselines(state(), at_d(10)).ok());
  EXPECT_EQ(error_log_lines(), before + 1);
}

}  // namespace
}  // namespace tidemarrow::db
