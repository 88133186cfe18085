/*
 * Pins the JSON text of a snapshot and its records byte for byte, and the reading of a slot
 * comment back from JSON. For writing, a snapshot built in code is compared with a stored file,
 * and small records with literals, so a change in key order, escaping or defaults shows up. For
 * reading, text is parsed by nlohmann first and then handed to the comment reader, whose result or
 * exact error wording is checked. A comment may come as an object or as an array, and both forms
 * are covered.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "support/time_values.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow {
namespace {

// The duration is passed in milliseconds and not worked out from the times, so a caller has to
// keep them in step: 3600000 goes with 09:00 to 10:00.
Slot make_slot(std::string id, std::string assignee, std::string row, std::int64_t sort, SlotStatus status,
               std::string title, std::int64_t duration, std::string start, std::string end) {
  Slot s;
  s.id = std::move(id);
  s.assignee_id = std::move(assignee);
  s.row_id = std::move(row);
  s.sort_order = sort;
  s.status = status;
  s.title = std::move(title);
  s.duration_ms = Duration(duration);
  s.start_at = testing::zoned(start);
  s.end_at = testing::zoned(end);
  return s;
}

// The same snapshot as tests/data/snapshot_golden.json.
TimelineSnapshot golden_snapshot() {
  TimelineSnapshot snap;
  snap.anchor_start = "2026-01-05T00:00:00.000Z";
  // The fields are filled by position, so their order here must follow the struct. The two people
  // carry opposite values for admin and generalAdmin, which makes a mix-up of the two flags
  // visible in the text.
  snap.assignees.push_back(Assignee{"assignee-1", "Ana Ruiz", "Designer", "#64748b", "/avatars/ana.png", 0, "120001",
                                    "team-1", true, "", false, "America/New_York",
                                    testing::anchors({{0, 32400000}, {1767225600000, -3600000}})});
  snap.assignees.push_back(
      Assignee{"assignee-2", "Bo", "", "#0ea5e9", "", 1, "", "", false, "assignee-1", true, "", {}});
  snap.teams.push_back(Team{"team-1", "Design", 0, "assignee-1"});
  // One row has a version and the other an empty one, so both ways of writing it are covered.
  snap.rows.push_back(PersonRow{"row-assignee-1", "assignee-1", 0, "1767398400000:00ff00ff00ff00ff"});
  snap.rows.push_back(PersonRow{"row-2b", "assignee-2", 1, ""});

  // The title holds a quote, a backslash, a line break and characters outside ASCII, to pin which
  // of them the writer escapes.
  Slot first = make_slot("slot-1", "assignee-1", "row-assignee-1", 0, SlotStatus::Started,
                         "Say \"hi\" \\ then\nlunch \u2014 caf\u00e9", 3600000, "2026-01-06T09:00:00.000Z",
                         "2026-01-06T10:00:00.000Z");
  first.description = "<p>x</p>";
  first.asana_gid = "9001";
  first.deadline_at = testing::due("2026-01-09T17:00:00.000Z");
  first.asana_path = "Proj / Parent";
  first.asana_due = "2026-01-09";
  first.estimate = true;

  // Sets the fields the first slot leaves at their defaults, such as locked, partOf and missed, so
  // between them the slots show set and unset values.
  Slot piece = make_slot("slot-2", "assignee-1", "row-assignee-1", 1, SlotStatus::Done, "Piece", 900000,
                         "2026-01-07T09:00:00.000Z", "2026-01-07T09:15:00.000Z");
  piece.locked = true;
  piece.part_of = "slot-1";
  piece.missed = 2;
  piece.due_prev = "2026-01-08";

  // The sort order is negative on purpose, to show that the sign is written.
  Slot offline = make_slot("delta-x", "assignee-2", "row-2b", -1, SlotStatus::Reserved, "Offline", 1800000,
                           "2026-01-06T13:00:00.000Z", "2026-01-06T13:30:00.000Z");
  // A tab and a bare control character, which JSON does not allow unescaped in a string. The \x01
  // has to end the literal, since a hex escape swallows any hex digits that follow it.
  offline.description = "tab\there\x01";
  offline.delta = "lunch";

  snap.slots = {first, piece, offline};
  snap.comments.push_back(SlotComment{"c1", "slot-1", "asana:42", "Looks good", "2026-01-06T11:00:00.000Z",
                                      "Asana Person"});
  snap.updated_at = "2026-01-06T12:34:56.789Z";
  snap.holes = {"slot-2"};
  return snap;
}

// Binary mode keeps line endings as they are on disk, which a byte comparison needs. A file that
// cannot be opened gives an empty string and no error, so the caller checks for that.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SnapshotJson, MatchesGoldenFileByteForByte) {
  std::string golden = read_file(std::string(TIDEMARROW_TEST_DATA) + "/snapshot_golden.json");
  ASSERT_FALSE(golden.empty());
  // Drops a single newline at the end of the file, because the serializer writes none.
  if (golden.back() == '\n') golden.pop_back();
  EXPECT_EQ(serialize_timeline_snapshot(golden_snapshot()), golden);
}

TEST(SnapshotJson, EmptySnapshotWritesEveryKeyAndEmptyLists) {
  EXPECT_EQ(serialize_timeline_snapshot(TimelineSnapshot{}),
            R"({"anchorStart":"","assignees":[],"teams":[],"rows":[],"slots":[],"comments":[],"updatedAt":"",)"
            R"("holes":[]})");
}

TEST(SnapshotJson, SmallRecordWriters) {
  // Day anchors are written as nested pairs, so {-5, -1} becomes [[-5,-1]].
  EXPECT_EQ(serialize_assignee(Assignee{"a", "N", "", "#fff", "", -3, "", "", false, "", false, "", testing::anchors({{-5, -1}})}),
            R"({"id":"a","name":"N","role":"","avatarColor":"#fff","avatarUrl":"","sortOrder":-3,"asanaGid":"",)"
            R"("teamId":"","admin":false,"leadId":"","generalAdmin":false,"timeZone":"","dayAnchors":[[-5,-1]]})");
  EXPECT_EQ(serialize_team(Team{"t", "", 2, ""}), R"({"id":"t","name":"","sortOrder":2,"adminId":""})");
  EXPECT_EQ(serialize_person_row(PersonRow{"row-a", "a", 0, ""}), R"({"id":"row-a","assigneeId":"a","sortOrder":0,"version":""})");
  EXPECT_EQ(serialize_slot_comment(SlotComment{"c", "s", "a", "b", "t", ""}),
            R"({"id":"c","slotId":"s","authorId":"a","body":"b","createdAt":"t","authorName":""})");
  // A default deadline is written as an empty string, not as null.
  EXPECT_EQ(serialize_unfit_task(UnfitTask{"T", Deadline(), "P"}), R"({"title":"T","deadlineAt":"","person":"P"})");
}

// Folds success and failure into one string, so the table below needs a single expected column.
// The text must be valid JSON, since nlohmann's parse throws otherwise; only the shape of the
// value is under test.
std::string comment_error(const char* text) {
  auto r = json::read_argument<SlotComment>(nlohmann::json::parse(text));
  return r.ok() ? "ok" : r.error_text();
}

TEST(SlotCommentReader, BothFormsAndTheirErrors) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // Missing fields are reported in order: the object without id and body names id. Unknown keys
  // are skipped, and authorName may be left out but may not be null. Arrays go by position, so
  // five elements leave out authorName and six fill it, while four are too few and seven too many.
  const Case cases[] = {
      {R"({"id":"c","slotId":"s","authorId":"a","body":"b","createdAt":"t"})", "ok"},
      {R"({"id":"c","slotId":"s","authorId":"a","body":"b","createdAt":"t","authorName":"n","x":{}})", "ok"},
      {R"({"id":"c","slotId":"s","authorId":"a","body":"b","createdAt":"t","authorName":null})",
       "invalid type: null, expected a string"},
      {R"({"slotId":"s","authorId":"a","createdAt":"t"})", "missing field `id`"},
      {R"({"id":"c","slotId":"s","authorId":"a","body":"b"})", "missing field `createdAt`"},
      {R"({"id":"c","slotId":"s","authorId":"a","body":7,"createdAt":"t"})",
       "invalid type: integer `7`, expected a string"},
      {R"(["c","s","a","b","t"])", "ok"},
      {R"(["c","s","a","b","t","n"])", "ok"},
      {R"(["c","s","a","b"])", "invalid length 4, expected struct SlotComment with 6 elements"},
      {R"(["c","s","a","b","t","n","x"])", "invalid length 7, expected fewer elements in array"},
      {R"(["c","s","a","b","t",null])", "invalid type: null, expected a string"},
      {R"("c")", "invalid type: string \"c\", expected struct SlotComment"},
  };
  for (const Case& c : cases) EXPECT_EQ(comment_error(c.json), c.expected) << c.json;
}

TEST(SlotCommentReader, ReadsBackWhatIsWrittenAndDefaultsAuthorName) {
  // The line break and the quotes in the body have to survive being escaped on writing and
  // unescaped on parsing.
  SlotComment c{"c1", "slot-1", "asana:42", "line\nwith \"quotes\"", "2026-01-06T11:00:00.000Z", "Asana Person"};
  auto back = json::read_argument<SlotComment>(nlohmann::json::parse(serialize_slot_comment(c)));
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(*back, c);

  // Reads the value that the table test above only accepts as "ok": the absent sixth element
  // leaves the name empty.
  auto five = json::read_argument<SlotComment>(nlohmann::json::parse(R"(["c","s","a","b","t"])"));
  ASSERT_TRUE(five.ok());
  EXPECT_EQ(five->author_name, "");
}

TEST(SlotCommentReader, FormEntriesRefuseTheOtherForm) {
  // These two readers each take one form and do not fall back to the other, unlike read_argument,
  // which picks by the shape of the value.
  const json::Source src = json::Source::argument();
  const json::Value object = json::from_argument(
      nlohmann::json::parse(R"({"id":"c","slotId":"s","authorId":"a","body":"b","createdAt":"t"})"));
  const json::Value array = json::from_argument(nlohmann::json::parse(R"(["c","s","a","b","t","n"])"));

  auto from_object = read_slot_comment_object(src, object);
  ASSERT_TRUE(from_object.ok()) << from_object.error_text();
  EXPECT_EQ(from_object->id, "c");
  auto from_array = read_slot_comment_array(src, array);
  ASSERT_TRUE(from_array.ok()) << from_array.error_text();
  EXPECT_EQ(from_array->author_name, "n");

  // The error names the form that was found, "sequence" for an array and "map" for an object, not
  // the form that was wanted.
  EXPECT_EQ(read_slot_comment_object(src, array).error_text(), "invalid type: sequence, expected struct SlotComment");
  EXPECT_EQ(read_slot_comment_array(src, object).error_text(), "invalid type: map, expected struct SlotComment");
}

TEST(SlotCommentReader, ListOfCommentsFailsOnFirstBadElement) {
  // The form is chosen for each element, so one list may mix arrays and objects.
  auto ok = json::read_argument<std::vector<SlotComment>>(
      nlohmann::json::parse(R"([["c","s","a","b","t"],{"id":"d","slotId":"s","authorId":"a","body":"","createdAt":""}])"));
  ASSERT_TRUE(ok.ok()) << ok.error_text();
  EXPECT_EQ(ok->size(), 2u);
  // A valid first element does not rescue the list: the number after it fails the whole read, with
  // the same message a lone bad comment gives.
  auto bad = json::read_argument<std::vector<SlotComment>>(nlohmann::json::parse(R"([["c","s","a","b","t"],1])"));
  EXPECT_EQ(bad.error_text(), "invalid type: integer `1`, expected struct SlotComment");
}

}  // namespace
}  // namespace tidemarrow
