// Restores and whole-row writes over real HTTP in front of the real core:
// nobody writes into a row or a comment they may not change, and a page
// whose copy is stale cannot write over what it did not see. Every refusal
// is checked against the database itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/rights/command_rights.hh"
#include "core_service_fixture.hh"
#include "ops/slots/restore_deleted.hh"
#include "store/row_versions.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;

// The same refusal is expected for an old, missing, null or meaningless version, so a page has one
// text to handle.
const std::string kStale(db::kTimelineChangedMeanwhile);

// The duration is fixed at 3600000 ms, one hour, and is not worked out from the times, so callers
// must pass a start and an end one hour apart. The order, status and lock match the rows SetUp
// inserts, which lets a test send back a stored slot unchanged.
json slot_record(const std::string& id, const std::string& person, const std::string& row, const std::string& start,
                 const std::string& end, const std::string& title) {
  return {{"id", id},       {"assigneeId", person}, {"rowId", row},        {"sortOrder", 0},
          {"status", "pending"}, {"title", title}, {"description", ""}, {"durationMs", 3600000},
          {"startAt", start}, {"endAt", end},       {"locked", true}};
}

// Ana's brief moved to 2030-03-07 09:00, as a whole record and as a train
// update: the two whole-row writes a page sends for the same drag.
json anas_brief_moved() {
  // Three days after the stored start of 2030-03-04, with the same hour, person and row, so
  // start_at alone shows whether the write went through.
  return slot_record("ana-task", "assignee-1", "row-assignee-1", "2030-03-07T09:00:00.000Z",
                     "2030-03-07T10:00:00.000Z", "Brief");
}
json anas_brief_moved_by_train() {
  // Unlike the whole record this names no row and no person. Which row it touches, and so whose
  // rights and which version count, can only come from the slot stored under this id.
  return {{"id", "ana-task"},
          {"startAt", "2030-03-07T09:00:00.000Z"},
          {"endAt", "2030-03-07T10:00:00.000Z"},
          {"durationMs", 3600000},
          {"sortOrder", 0}};
}

// One whole-row write the service must refuse, and what it is.
struct WriteCase {
  // Only labels a failed check; it is not sent.
  const char* what;
  std::string command;
  json args;
};

// Author and date are what the page claims. The tests below use that to send claims that differ
// from what is stored, or from who is signed in.
json comment_record(const std::string& id, const std::string& slot, const std::string& author,
                    const std::string& body, const std::string& created_at) {
  return {{"id", id}, {"slotId", slot}, {"authorId", author}, {"body", body}, {"createdAt", created_at},
          {"authorName", ""}};
}

// Each test gets a fresh fixture and so starts from these same rows. Ana is assignee-1, Carla, who
// reports to her, is assignee-2, and Bruno is assignee-3. Only Ana and Bruno have slots, at the
// same hour in separate rows.
class ServerRestoreTest : public CoreServiceTest {
 protected:
  // Ana has a locked task with her comment on it; Bruno has one of his own.
  void SetUp() override {
    // Written straight into the database, so no command's checks apply to the starting state. The
    // comment's body, author and date differ from those the tests send, so that an overwrite would
    // show.
    start_service(
        "INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title,"
        " duration_ms, start_at, end_at, locked) VALUES"
        " ('ana-task','assignee-1','row-assignee-1',0,'pending','Brief',3600000,"
        "  '2030-03-04T09:00:00.000Z','2030-03-04T10:00:00.000Z',1),"
        " ('bruno-task','assignee-3','row-assignee-3',0,'pending','Mine',3600000,"
        "  '2030-03-04T09:00:00.000Z','2030-03-04T10:00:00.000Z',1);"
        "INSERT INTO comments (id, slot_id, author_id, body, created_at, author_name)"
        " VALUES ('ana-comment','ana-task','assignee-1','Ready for review',"
        " '2030-03-01T08:00:00.000Z','');");
  }
};

TEST_F(ServerRestoreTest, NothingIsWrittenIntoRowsOrCommentsTheCallerMayNotChange) {
  const std::string bruno = sign_in("bruno");
  const std::string carla = sign_in("carla");
  // Bruno is the assignee but the row is Ana's. A check that looked only at whose slot it is would
  // let this through.
  const json own_slot_in_anas_row =
      slot_record("bruno-new", "assignee-3", "row-assignee-1", "2030-03-05T09:00:00.000Z", "2030-03-05T10:00:00.000Z",
                  "Taken over");
  // The same as what is stored: sending it must be refused for whose slot it is, not for what it
  // would change.
  const json anas_slot = slot_record("ana-task", "assignee-1", "row-assignee-1", "2030-03-04T09:00:00.000Z",
                                     "2030-03-04T10:00:00.000Z", "Brief");
  // Keeps the true author and slot and changes only the body and the date, so the forgery cannot
  // be noticed by its author field.
  const json forged = comment_record("ana-comment", "ana-task", "assignee-1", "Forged", "2020-01-01T00:00:00.000Z");
  // Bruno's own slot, unchanged, which he may send. That leaves the comment sent along with it as
  // the only reason to refuse.
  const json bruno_slot = slot_record("bruno-task", "assignee-3", "row-assignee-3", "2030-03-04T09:00:00.000Z",
                                      "2030-03-04T10:00:00.000Z", "Mine");
  struct Case {
    const char* what;
    std::string token;
    std::string command;
    json args;
    std::string refusal;
  };
  // The row commands here carry no rowVersions, yet the expected text is about rights and not
  // about a stale copy, so rights must be judged before versions. Carla may change Ana's slots, as
  // the next test shows, but still may not place a slot of her own in Ana's row. An empty slot
  // list for Ana's row is refused too, because the listed row counts as touched even when nothing
  // is sent for it.
  const std::vector<Case> cases = {
      {"Bruno's own slot sent into Ana's row", bruno, "restore_rows",
       {{"rowIds", json::array({"row-assignee-3"})}, {"slots", json::array({own_slot_in_anas_row})}},
       std::string(rights::kSlotOnAnotherRow)},
      {"Ana's row listed by Bruno", bruno, "restore_rows",
       {{"rowIds", json::array({"row-assignee-1"})}, {"slots", json::array()}},
       std::string(rights::kCantChangeSlots)},
      {"Carla's slot sent into her lead's row", carla, "restore_rows",
       {{"rowIds", json::array()},
        {"slots", json::array({slot_record("carla-new", "assignee-2", "row-assignee-1", "2030-03-05T09:00:00.000Z",
                                           "2030-03-05T10:00:00.000Z", "Mine now")})}},
       std::string(rights::kSlotOnAnotherRow)},
      {"Bruno's own slot restored into Ana's row", bruno, "restore_deleted_slots",
       {{"slots", json::array({own_slot_in_anas_row})}, {"comments", json::array()}},
       std::string(rights::kSlotOnAnotherRow)},
      {"Ana's comment rewritten by Bruno", bruno, "restore_deleted_slots",
       {{"slots", json::array()}, {"comments", json::array({forged})}}, std::string(rights::kCantChangeSlots)},
      {"Ana's comment rewritten with her slot", bruno, "restore_deleted_slots",
       {{"slots", json::array({anas_slot})}, {"comments", json::array({forged})}},
       std::string(rights::kCantChangeSlots)},
      {"a comment on no slot at all", bruno, "restore_deleted_slots",
       {{"slots", json::array()},
        {"comments", json::array({comment_record("c-new", "no-such-slot", "assignee-3", "Hi",
                                                 "2030-03-01T08:00:00.000Z")})}},
       std::string(rights::kCommentOfNoSlot)},
      {"Ana's comment id moved onto Bruno's own slot", bruno, "restore_deleted_slots",
       {{"slots", json::array({bruno_slot})},
        {"comments", json::array({comment_record("ana-comment", "bruno-task", "assignee-3", "Moved",
                                                 "2030-03-01T08:00:00.000Z")})}},
       std::string(db::kCommentOfAnotherSlot)},
      {"a train update of Ana's slot", bruno, "restore_train_slots",
       {{"updates", json::array({{{"id", "ana-task"},
                                  {"startAt", "2030-03-06T09:00:00.000Z"},
                                  {"endAt", "2030-03-06T10:00:00.000Z"},
                                  {"durationMs", 3600000},
                                  {"sortOrder", 0}}})}},
       std::string(rights::kCantChangeSlots)},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so one case that does write something is not blamed on those after
    // it.
    const std::string before = stored();
    const Answer a = call(c.command, c.args, c.token);
    // A refused command still answers 200 and carries its refusal in the body, so the status alone
    // proves nothing.
    EXPECT_EQ(a.status, 200) << c.what;
    EXPECT_EQ(a.body, error(c.refusal)) << c.what;
    EXPECT_EQ(stored(), before) << c.what;
  }
  // Names the exact fields the forged comments tried to change, as a second check that does not
  // rest on the snapshots.
  EXPECT_EQ(stored_text("SELECT body || '|' || author_id || '|' || created_at FROM comments WHERE id = 'ana-comment'"),
            "Ready for review|assignee-1|2030-03-01T08:00:00.000Z");
  // While the brief is in place it counts once; a slot of another person in Ana's row would bring
  // this to 2.
  EXPECT_EQ(stored_text("SELECT CAST(COUNT(*) AS TEXT) FROM slots WHERE row_id = 'row-assignee-1'"
                        " AND (assignee_id <> 'assignee-1' OR id = 'ana-task')"),
            "1");
}

TEST_F(ServerRestoreTest, RestoredCommentsKeepTheirStoredAuthorOrNameTheCaller) {
  // Carla reports to Ana and may change her slots.
  const std::string carla = sign_in("carla");
  // The first record reuses a stored id and claims Carla as author, with a new body and date. The
  // second has a new id and claims Ana. The slot list in the call is empty, so both rely on
  // ana-task being stored already.
  const json comments = json::array(
      {comment_record("ana-comment", "ana-task", "assignee-2", "Edited", "2020-01-01T00:00:00.000Z"),
       comment_record("c-new", "ana-task", "assignee-1", "Said by Ana?", "2030-03-02T08:00:00.000Z")});
  const Answer a = call("restore_deleted_slots", {{"slots", json::array()}, {"comments", comments}}, carla);
  ASSERT_EQ(a.status, 200);
  // Needed besides the status, since refusals come with 200 as well.
  ASSERT_TRUE(a.body.contains("ok")) << a.body.dump();
  // A comment that already exists is left as stored: the body, author and date sent for it are all
  // ignored.
  EXPECT_EQ(stored_text("SELECT body || '|' || author_id || '|' || created_at FROM comments WHERE id = 'ana-comment'"),
            "Ready for review|assignee-1|2030-03-01T08:00:00.000Z");
  // For a new comment the body is taken as sent, but the author is the signed-in caller, so Carla
  // cannot put words in Ana's mouth.
  EXPECT_EQ(stored_text("SELECT body || '|' || author_id FROM comments WHERE id = 'c-new'"),
            "Said by Ana?|assignee-2");
  // Made anew at the restore: never dated as the page sent it.
  EXPECT_NE(stored_text("SELECT created_at FROM comments WHERE id = 'c-new'"), "2030-03-02T08:00:00.000Z");
}

TEST_F(ServerRestoreTest, AWriteBasedOnAStaleRowIsRefusedAndWritesNothing) {
  const std::string ana = sign_in("ana");
  const Answer first = call("get_timeline", json::object(), ana);
  ASSERT_EQ(first.status, 200);
  // The version the stale page goes on holding while the row changes behind it.
  const std::string seen = version_of(first, "row-assignee-1");
  ASSERT_FALSE(seen.empty());
  // An empty string here means the answer held no version for that row. This is also why the
  // version of Ana's own row is first checked not to be empty.
  const std::string bruno_row_seen = version_of(first, "row-assignee-3");
  EXPECT_EQ(bruno_row_seen, "") << "Bruno's row is out of Ana's sight";

  // Another page of Ana's adds "Style guide" to her row.
  const Answer created = call("create_slot",
                              {{"assigneeId", "assignee-1"}, {"partial", {{"title", "Style guide"}}},
                               {"rowId", "row-assignee-1"}},
                              ana);
  ASSERT_TRUE(created.body.contains("ok")) << created.body.dump();
  // The answer to a write already carries the row's new version, so the page that wrote can go on
  // without reading the timeline again.
  const std::string fresh = version_of(created, "row-assignee-1");
  EXPECT_NE(fresh, seen);

  // The stale page sends its old copy of the row: only the brief, moved.
  const json moved = anas_brief_moved();
  // Holds the same move as the whole record, so the two commands can be compared on one change.
  const json train_update = anas_brief_moved_by_train();
  const json rows = json::array({"row-assignee-1"});
  // Each rowVersions entry pairs a row id with the version the page saw. An empty list must count
  // as stale as well: otherwise a page could get round the check by leaving out the row it
  // touches.
  const std::vector<WriteCase> stale = {
      {"restore_rows based on the old version", "restore_rows",
       {{"rowIds", rows}, {"slots", json::array({moved})}, {"rowVersions", json::array({{"row-assignee-1", seen}})}}},
      {"restore_rows that leaves the touched row out", "restore_rows",
       {{"rowIds", rows}, {"slots", json::array({moved})}, {"rowVersions", json::array()}}},
      {"restore_rows with a version that is no version", "restore_rows",
       {{"rowIds", rows}, {"slots", json::array({moved})}, {"rowVersions", json::array({{"row-assignee-1", "x"}})}}},
      {"restore_train_slots based on the old version", "restore_train_slots",
       {{"updates", json::array({train_update})}, {"rowVersions", json::array({{"row-assignee-1", seen}})}}},
  };
  for (const WriteCase& c : stale) {
    const std::string before = stored();
    const Answer a = call(c.command, c.args, ana);
    EXPECT_EQ(a.status, 200) << c.what;
    EXPECT_EQ(a.body, error(kStale)) << c.what;
    EXPECT_EQ(stored(), before) << c.what;
    // The copy sent by restore_rows does not hold "Style guide". Had it been taken as the whole
    // row, the other page's slot would be gone.
    EXPECT_EQ(stored_text("SELECT CAST(COUNT(*) AS TEXT) FROM slots WHERE title = 'Style guide'"), "1") << c.what;
  }

  // Based on what is stored now, the same write goes through.
  const Answer now = call("get_timeline", json::object(), ana);
  // The update is the one refused above and only the version differs, which shows that the version
  // was the reason for the refusal.
  const Answer accepted = call("restore_train_slots",
                               {{"updates", json::array({train_update})},
                                {"rowVersions", json::array({{"row-assignee-1", version_of(now, "row-assignee-1")}})}},
                               ana);
  ASSERT_TRUE(accepted.body.contains("ok")) << accepted.body.dump();
  EXPECT_EQ(stored_text("SELECT start_at FROM slots WHERE id = 'ana-task'"), "2030-03-07T09:00:00.000Z");
  // An accepted write changes the version too, so a page must take the new one before its next
  // write or be refused by its own change.
  EXPECT_NE(version_of(accepted, "row-assignee-1"), version_of(now, "row-assignee-1"));

}

TEST_F(ServerRestoreTest, OverTheServiceEveryChangedRowNeedsItsVersion) {
  const std::string ana = sign_in("ana");
  const Answer seen = call("get_timeline", json::object(), ana);
  // Shows that the service does offer a version for this row, so the cases below leave out
  // something the page could have sent.
  const std::string version = version_of(seen, "row-assignee-1");
  ASSERT_FALSE(version.empty());
  const json moved = anas_brief_moved();
  const json train_update = anas_brief_moved_by_train();
  const json rows = json::array({"row-assignee-1"});
  // Without versions an old copy of the row could delete what others added.
  const std::vector<WriteCase> unversioned = {
      {"restore_rows without versions", "restore_rows", {{"rowIds", rows}, {"slots", json::array({moved})}}},
      {"restore_rows with null versions", "restore_rows",
       {{"rowIds", rows}, {"slots", json::array({moved})}, {"rowVersions", nullptr}}},
      {"restore_rows with a null version", "restore_rows",
       {{"rowIds", rows}, {"slots", json::array({moved})}, {"rowVersions", json::array({{"row-assignee-1", nullptr}})}}},
      {"restore_train_slots without versions", "restore_train_slots", {{"updates", json::array({train_update})}}},
      {"restore_train_slots with null versions", "restore_train_slots",
       {{"updates", json::array({train_update})}, {"rowVersions", nullptr}}},
  };
  // A missing list, a null list and a null inside a pair must all end the same way. If null were
  // read as "no check wanted", any page could switch the protection off.
  for (const WriteCase& c : unversioned) {
    const std::string before = stored();
    const Answer a = call(c.command, c.args, ana);
    EXPECT_EQ(a.status, 200) << c.what;
    EXPECT_EQ(a.body, error(kStale)) << c.what;
    EXPECT_EQ(stored(), before) << c.what;
  }

  // The command line runs as the desktop user, who holds the file: there
  // the versions may be left out.
  const dispatch::Reply invoked =
      app_.call("restore_train_slots", json{{"updates", json::array({train_update})}}.dump());
  // The same update that was just refused over HTTP goes through here without a token or versions,
  // so the demand for versions depends on who calls and not on the command.
  ASSERT_TRUE(invoked.ok()) << invoked.error_text();
  EXPECT_EQ(stored_text("SELECT start_at FROM slots WHERE id = 'ana-task'"), "2030-03-07T09:00:00.000Z");
  // Puts the brief back at its first hour. The update above moved it to the 7th, so finding the
  // 4th again proves that restore_rows wrote as well.
  const json back = slot_record("ana-task", "assignee-1", "row-assignee-1", "2030-03-04T09:00:00.000Z",
                                "2030-03-04T10:00:00.000Z", "Brief");
  const dispatch::Reply restored = app_.call(
      "restore_rows", json{{"rowIds", rows}, {"slots", json::array({back})}}.dump());
  ASSERT_TRUE(restored.ok()) << restored.error_text();
  EXPECT_EQ(stored_text("SELECT start_at FROM slots WHERE id = 'ana-task'"), "2030-03-04T09:00:00.000Z");
}

TEST_F(ServerRestoreTest, TheCheapFreshnessQuestionFollowsEveryWrite) {
  const std::string ana = sign_in("ana");
  const Answer first = call("get_updated_at", json::object(), ana);
  ASSERT_EQ(first.status, 200);
  // Makes sure there is a real value to compare; otherwise a missing one could pass as different
  // later on.
  ASSERT_TRUE(first.body["ok"].is_string()) << first.body.dump();
  // An empty partial is enough: any write must move the time, whatever the slot holds.
  const Answer created = call("create_slot", {{"assigneeId", "assignee-1"}, {"partial", json::object()}}, ana);
  ASSERT_TRUE(created.body.contains("ok"));
  const Answer after = call("get_updated_at", json::object(), ana);
  EXPECT_NE(after.body["ok"], first.body["ok"]);
  // The write's answer and the later question give the same value, so the page that made the
  // change does not take its own write for news.
  EXPECT_EQ(after.body["ok"], created.body["ok"]["updatedAt"]);
  // Without a session the status itself is 401, unlike a refused command, which answers 200.
  EXPECT_EQ(call("get_updated_at", json::object(), "").status, 401);
}

}  // namespace
}  // namespace tidemarrow::server::testing
