// The times at the edges. A record's times are read from text and written
// as text in two places only, its JSON form and the store's row mapping;
// through both they come back as the same bytes, and a stored time that
// does not read is an error, never the start of 1970.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "base/json/write.hh"
#include "base/time_text.hh"
#include "store/row_mapping.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "support/db_fixture.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/feed.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow {
namespace {

// Times in the form the program writes, over the range it writes them in:
// before 1970, the first and last years of four digits, and after 9999.
const std::vector<std::string> kWrittenTimes = {
    "2026-03-03T09:00:00.000Z", "2026-03-03T09:00:00.001Z", "1970-01-01T00:00:00.000Z",
    "1969-12-31T23:59:59.999Z", "0000-01-01T00:00:00.000Z", "9999-12-31T23:45:00.000Z",
    "+10000-01-01T02:00:00.000Z",
};

std::string slot_text(const std::string& start, const std::string& end, const std::string& deadline) {
  return R"({"id":"s","assigneeId":"a","rowId":"r","sortOrder":4,"status":"blocked","title":"T \"q\"",)"
         R"("description":"<p>d</p>","durationMs":900000,"startAt":")" + start + R"(","endAt":")" + end +
         R"(","asanaGid":"12","deadlineAt":")" + deadline + R"(","asanaPath":"P / T","locked":true,)"
         R"("asanaDue":"2026-03-06","partOf":"p","delta":"lunch","estimate":true,"missed":2,"duePrev":"2026-03-05"})";
}

TEST(TimeEdges, ASlotsJsonReadsAndIsWrittenBackByteForByte) {
  // A deadline may be none, a time of day, or a bare date (a midnight).
  for (const std::string& start : kWrittenTimes) {
    for (const std::string& deadline : {std::string(), start, std::string("2026-03-06T00:00:00.000Z")}) {
      const std::string text = slot_text(start, kWrittenTimes[0], deadline);
      auto slot = json::read_argument<Slot>(nlohmann::json::parse(text));
      ASSERT_TRUE(slot.ok()) << text << ": " << slot.error_text();
      EXPECT_EQ(slot->start_at.ms(), parse_iso_ms(start)) << start;
      EXPECT_EQ(slot->deadline_at.has_value(), !deadline.empty()) << deadline;
      std::string out;
      write_json(out, *slot);
      EXPECT_EQ(out, text);
    }
  }
  auto dated = json::read_argument<Slot>(nlohmann::json::parse(slot_text(kWrittenTimes[0], kWrittenTimes[0],
                                                                         "2026-03-06T00:00:00.000Z")));
  ASSERT_TRUE(dated.ok());
  EXPECT_TRUE(dated->deadline_at.is_date());
}

// A command's slot in another spelling reads as its time and is written in
// the stored form: from here on nothing holds the text.
TEST(TimeEdges, ALooseSpellingInACommandsSlotIsWrittenInTheStoredForm) {
  auto slot = json::read_argument<Slot>(nlohmann::json::parse(
      slot_text("2026-03-03T10:00:00+01:00", "2026-03-03 09:15:00 UTC", "2026-03-06T17:00:00Z")));
  ASSERT_TRUE(slot.ok()) << slot.error_text();
  std::string out;
  write_json(out, *slot);
  EXPECT_EQ(out, slot_text("2026-03-03T09:00:00.000Z", "2026-03-03T09:15:00.000Z", "2026-03-06T17:00:00.000Z"));
}

TEST(TimeEdges, TheJsonWriterWritesAnInstantAsTheStoredText) {
  std::vector<std::int64_t> values = {0, -1, 1, 253'402'300'799'999, 253'402'300'800'000, -62'167'219'200'000};
  for (std::int64_t ms = -5'000'000'000'000; ms < 400'000'000'000'000; ms += 1'234'567'890'123) values.push_back(ms);
  for (const std::int64_t ms : values) {
    std::string zoned, utc;
    json::ObjectWriter(zoned).time("t", ZonedMs(ms)).close();
    json::ObjectWriter(utc).time("t", UtcMs(ms)).close();
    const std::string expected = R"({"t":")" + format_iso_ms(ms) + R"("})";
    EXPECT_EQ(zoned, expected) << ms;
    EXPECT_EQ(utc, expected) << ms;
  }
  std::string none;
  json::ObjectWriter(none).time_or_empty("t", std::nullopt).close();
  EXPECT_EQ(none, R"({"t":""})");
}

TEST(TimeEdges, AFeedItemsJsonIsWrittenBackByteForByte) {
  const std::string text =
      R"({"id":"u1","kind":"deadline","createdAt":1767225600000,"assigneeId":"a","assigneeName":"Ana",)"
      R"("task":{"slotId":"s","title":"T","deadlineAt":"2026-01-09T17:00:00.000Z"},)"
      R"("dueAt":"+10000-01-01T00:00:00.000Z","others":[{"slotId":"s2","title":"U","deadlineAt":""}],"read":true})";
  auto item = deserialize_update_item(text);
  ASSERT_TRUE(item.ok()) << item.error_text();
  EXPECT_EQ(item->created_at, ZonedMs(1767225600000));
  EXPECT_EQ(serialize_update_item(*item), text);
}

TEST(TimeEdges, TheSnapshotWritesItsSlotsAndDayStartsAsTheRecordsDo) {
  auto slot = json::read_argument<Slot>(nlohmann::json::parse(slot_text(kWrittenTimes[6], kWrittenTimes[6], "")));
  ASSERT_TRUE(slot.ok());
  Assignee person;
  person.id = "a";
  person.day_anchors = testing::anchors({{-86'400'000, 3'600'000}, {1'767'225'600'000, 0}});
  TimelineSnapshot snapshot;
  snapshot.anchor_start = "2026-03-02T00:00:00.000Z";
  snapshot.slots.push_back(*slot);
  snapshot.assignees.push_back(person);
  const std::string out = serialize_timeline_snapshot(snapshot);
  std::string slot_out;
  write_json(slot_out, *slot);
  EXPECT_NE(out.find(R"("slots":[)" + slot_out + "]"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("dayAnchors":[[-86400000,3600000],[1767225600000,0]])"), std::string::npos) << out;

  UnfitTask unfit{"T", testing::due("2026-03-06T00:00:00.000Z"), "Ana"};
  EXPECT_EQ(serialize_unfit_task(unfit), R"({"title":"T","deadlineAt":"2026-03-06T00:00:00.000Z","person":"Ana"})");
  unfit.deadline_at = Deadline();
  EXPECT_EQ(serialize_unfit_task(unfit), R"({"title":"T","deadlineAt":"","person":"Ana"})");
}

// A command's time text that does not read is kept as such for the command
// to refuse with its own words; a blank deadline asks to clear it.
TEST(TimeEdges, ACommandsTimesReadAsValues) {
  auto patch = json::read_argument<UpdateSlotPatch>(nlohmann::json::parse(
      R"({"tailStartAt":"2026-03-03T10:00:00+01:00","deadlineAt":" ","doneAtMs":5,"nowMs":-7,"snapMs":900000})"));
  ASSERT_TRUE(patch.ok()) << patch.error_text();
  EXPECT_EQ(patch->tail_start_at, testing::zoned("2026-03-03T09:00:00.000Z"));
  EXPECT_EQ(patch->deadline_at, std::optional<Deadline>(Deadline()));
  EXPECT_EQ(patch->done_at_ms, ZonedMs(5));
  EXPECT_EQ(patch->now_ms, ZonedMs(-7));
  EXPECT_EQ(patch->snap_ms, kOneQuantum);

  auto odd = json::read_argument<UpdateSlotPatch>(nlohmann::json::parse(R"({"tailStartAt":"soon","deadlineAt":"x"})"));
  ASSERT_TRUE(odd.ok()) << odd.error_text();
  EXPECT_EQ(odd->tail_start_at, kUnreadableTime);
  EXPECT_EQ(odd->deadline_at, std::optional<Deadline>(Deadline(kUnreadableTime)));
}

}  // namespace

namespace db {
namespace {

using testing::make_slot;
using testing::must;

class StoredTimesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::insert_person(conn(), "p"); }
  Connection& conn() { return db_.conn(); }
  std::string column(std::string_view name, std::string_view id) {
    auto text = conn().query_one("SELECT " + std::string(name) + " FROM slots WHERE id = ?1",
                                 [](const Statement& r) { return r.text(0); }, id);
    EXPECT_TRUE(text.ok()) << text.error_text();
    return text.ok() ? text.value() : std::string();
  }
  // Stores a slot of row "r", then its time columns as the texts given.
  void store(std::string_view id, std::string_view start, std::string_view end, std::string_view deadline = "") {
    ASSERT_TRUE(insert_slot(conn(), make_slot(std::string(id), "p", "r"), "r").ok());
    const auto done = conn().execute("UPDATE slots SET start_at = ?1, end_at = ?2, deadline_at = ?3 WHERE id = ?4",
                                     start, end, deadline, id);
    ASSERT_TRUE(done.ok()) << done.error_text();
  }
  std::vector<Slot> row() {
    auto read = slots_of_row(conn(), "r");
    EXPECT_TRUE(read.ok()) << read.error_text();
    return read.ok() ? read.value() : std::vector<Slot>{};
  }
  testing::TestDatabase db_;
};

TEST_F(StoredTimesTest, AWrittenSlotStoresTheTextFormAndReadsBackAsItsValue) {
  for (const std::string& text : kWrittenTimes) {
    Slot s = make_slot("s", "p", "r");
    s.start_at = testing::zoned(text);
    s.end_at = s.start_at + kOneQuantum;
    s.deadline_at = testing::due(text);
    ASSERT_TRUE(insert_slot(conn(), s, "r").ok()) << text;
    EXPECT_EQ(column("start_at", "s"), text);
    EXPECT_EQ(column("end_at", "s"), format_iso_ms(s.end_at.ms()));
    EXPECT_EQ(column("deadline_at", "s"), text);
    auto back = slot_by_id(conn(), "s");
    ASSERT_TRUE(back.ok()) << back.error_text();
    EXPECT_EQ(back->start_at, s.start_at) << text;
    EXPECT_EQ(back->deadline_at, s.deadline_at) << text;
    must(conn(), "DELETE FROM slots");
  }
  ASSERT_TRUE(insert_slot(conn(), make_slot("none", "p", "r"), "r").ok());
  EXPECT_EQ(column("deadline_at", "none"), "");
}

// A save writes a time only when its value changes: a time stored in any
// spelling the reader accepts stays as it is stored until the slot moves,
// and then the new time is written in the stored form.
TEST_F(StoredTimesTest, ASaveKeepsAStoredSpellingUntilTheTimeChanges) {
  const std::vector<std::string> spellings = {
      "2026-03-03T09:00:00.000Z",  "2026-03-03T09:00:00Z",      "2026-03-03 09:00:00 UTC",
      "2026-03-03T10:00:00+01:00", "2026-03-03T09:00:00.000000Z",
  };
  for (const std::string& text : spellings) {
    SCOPED_TRACE(text);
    must(conn(), "DELETE FROM slots");
    store("s", text, text, text);
    std::vector<Slot> slots = row();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].start_at.ms(), parse_iso_ms(text));
    EXPECT_EQ(slots[0].deadline_at.at().ms(), parse_iso_ms(text));

    // Saved as read, and with other fields changed: the texts stay.
    ASSERT_TRUE(save_slots(conn(), "r", slots).ok());
    slots[0].status = SlotStatus::Done;
    slots[0].sort_order = 3;
    ASSERT_TRUE(save_slots(conn(), "r", slots).ok());
    slots[0].title = "Renamed";
    ASSERT_TRUE(update_slot_rows(conn(), slots).ok());
    EXPECT_EQ(column("start_at", "s"), text);
    EXPECT_EQ(column("end_at", "s"), text);
    EXPECT_EQ(column("deadline_at", "s"), text);
    EXPECT_EQ(column("title", "s"), "Renamed");

    // Moved: the start is written anew, the end that kept its value stays.
    slots[0].start_at -= kOneQuantum;
    slots[0].duration_ms += kOneQuantum;
    ASSERT_TRUE(save_slots(conn(), "r", slots).ok());
    EXPECT_EQ(column("start_at", "s"), format_iso_ms(*parse_iso_ms(text) - kOneQuantum.ms()));
    EXPECT_EQ(column("end_at", "s"), text);
  }
}

TEST_F(StoredTimesTest, AStoredTimeThatDoesNotReadIsRefusedByReadsAndWrites) {
  const std::string unreadable(kUnreadableStoredTime);
  for (const char* column_name : {"start_at", "end_at", "deadline_at"}) {
    SCOPED_TRACE(column_name);
    must(conn(), "DELETE FROM slots");
    store("good", "2026-03-03T08:00:00.000Z", "2026-03-03T09:00:00.000Z");
    store("odd", "2026-03-03T09:00:00.000Z", "2026-03-03T10:00:00.000Z");
    const std::vector<Slot> before = row();
    ASSERT_EQ(before.size(), 2u);
    must(conn(), "UPDATE slots SET " + std::string(column_name) + " = 'next week' WHERE id = 'odd'");

    EXPECT_EQ(slot_by_id(conn(), "odd").error_text(), unreadable);
    EXPECT_EQ(slots_of_row(conn(), "r").error_text(), unreadable);
    EXPECT_EQ(all_slots(conn()).error_text(), unreadable);
    EXPECT_TRUE(slot_by_id(conn(), "good").ok());

    // A save over the row reads it first: refused, nothing written.
    std::vector<Slot> moved = before;
    moved[0].start_at -= 2 * kOneHour;
    const Status saved = save_slots(conn(), "r", moved);
    EXPECT_EQ(saved.error_text(), unreadable);
    EXPECT_EQ(column("start_at", "good"), "2026-03-03T08:00:00.000Z");
    EXPECT_EQ(column(column_name, "odd"), "next week");
  }
  // A blank deadline is none, as it always was.
  must(conn(), "UPDATE slots SET deadline_at = '  ' WHERE id = 'odd'");
  auto blank = slot_by_id(conn(), "odd");
  ASSERT_TRUE(blank.ok()) << blank.error_text();
  EXPECT_FALSE(blank->deadline_at.has_value());
}

}  // namespace
}  // namespace db
}  // namespace tidemarrow
