// The Asana half of an import against the fake server: the records it
// builds, its progress events in order, the recheck of linked tasks that
// left a person's open list, and the verdicts on changed done tasks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asana/assignment_history.hh"
#include "asana/import_fetch.hh"
#include "asana/unlisted_recheck.hh"
#include "asana_test_support.hh"

namespace tidemarrow {
namespace {

using asana::AsanaClient;
using asana::FetchedImport;
using asana::FetchInputs;
using asana::new_asana_client;
using testing::FakeAsanaServer;
using testing::RecordedWaits;

// 2026-03-02T12:00:00Z, the machine's clock in every test.
constexpr std::int64_t kNowUtc = 1772452800000;

// Wraps ready-made items in a last page: next_page is null, so one reply makes a whole listing. An
// empty string gives an empty data array.
std::string page(const std::string& items) { return R"({"data":[)" + items + R"(],"next_page":null})"; }
// The name repeats the gid, so the label of a task's event can be told from its gid. `more` goes
// in raw after the name and has to bring its own leading comma.
std::string task(const std::string& gid, const std::string& more = "") {
  return R"({"gid":")" + gid + R"(","name":")" + gid + "\"" + more + "}";
}
std::string gid_item(const std::string& gid) { return R"({"gid":")" + gid + R"("})"; }
// An assignment story, `ago_ms` before the test's now.
std::string assigned(const std::string& to, std::int64_t ago_ms) {
  // The date in the text below is fixed, so only instants within 2026-03-02 come out right:
  // `ago_ms` may be at most 43200000, the twelve hours since midnight.
  const std::int64_t at = kNowUtc - ago_ms;
  const std::int64_t s = at / 1000;
  // Days since 2026-03-02 are zero or negative by a few minutes only here.
  const std::int64_t of_day = s % 86400;
  char text[64];
  // With 60000 the second of the day is 43200 - 60 = 43140, which prints as 11:59:00.000. The
  // casts make the arguments match %lld on platforms where std::int64_t is a plain long.
  std::snprintf(text, sizeof text, "2026-03-02T%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(of_day / 3600),
                static_cast<long long>(of_day / 60 % 60), static_cast<long long>(of_day % 60),
                static_cast<long long>(at % 1000));
  // An empty `to` stands for taking the task from everybody: the assignee is JSON null and the
  // subtype below turns to "unassigned".
  std::string assignee = to.empty() ? "null" : R"({"gid":")" + to + R"("})";
  return R"({"gid":"s","resource_subtype":")" + std::string(to.empty() ? "unassigned" : "assigned") +
         R"(","created_at":")" + text + R"(","assignee":)" + assignee + "}";
}

// Runs whole fetches against a scripted server with a fixed clock and keeps the progress events.
// The connection is built from the server and the recorded waits, and the client from the
// connection, so the members have to stay declared in that order.
class AsanaImportFetchTest : public ::testing::Test {
 protected:
  AsanaImportFetchTest() : connection_(testing::fake_connection(server_, waits_)) {
    // The clock is replaced before the client is made from the connection. That is why the client
    // is an optional filled in the body and not in the initialiser list.
    connection_.utc_now = [] { return kNowUtc; };
    client_.emplace(new_asana_client("tok", connection_));
  }

  // Without baselines no profile counts as fresh, so the fetch also asks for each person's photo
  // and the test has to script a /users reply. Events are appended to those of an earlier fetch; a
  // test that fetches twice clears them in between.
  Result<FetchedImport> fetch(std::vector<PickedPerson> people, ImportBaselines baselines = {}) {
    FetchInputs inputs{"w1", std::move(people), std::move(baselines), Zone::utc()};
    return asana::fetch_asana_import(*client_, inputs, [&](const ImportProgress& p) { events_.push_back(p); });
  }
  // Turns the events into their JSON text, so a comparison covers field order and wording as well
  // as the values.
  std::vector<std::string> event_texts() const {
    std::vector<std::string> out;
    for (const ImportProgress& p : events_) out.push_back(asana::import_progress_json(p));
    return out;
  }
  // Compares the path alone, with the API prefix put in front; the query is held apart from it.
  // The sum binds before the comparison, and that before the conditional, so each request adds one
  // or zero.
  std::size_t requests_to(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.path == "/api/1.0" + path ? 1 : 0;
    return n;
  }

  FakeAsanaServer server_;
  RecordedWaits waits_;
  asana::AsanaConnection connection_;
  std::optional<AsanaClient> client_;
  std::vector<ImportProgress> events_;
};

TEST_F(AsanaImportFetchTest, EventsComeReadingThenTasksThenSaving) {
  // The fake answers GET /tasks in order: both listings, then both gid lists.
  server_.reply_json("GET", "/tasks", 200, page(task("a1") + "," + task("a2") + "," + task("a3")));
  server_.reply_json("GET", "/tasks", 200, page(task("b1") + "," + task("b2")));
  server_.reply_json("GET", "/tasks", 200, page(gid_item("a1") + "," + gid_item("a2") + "," + gid_item("a3")));
  server_.reply_json("GET", "/tasks", 200, page(gid_item("b1") + "," + gid_item("b2")));
  ImportBaselines baselines;
  // Both people are fresh, so no /users reply is scripted and none may be asked for.
  baselines.fresh_profiles = {"A", "B"};
  Result<FetchedImport> fetched = fetch({{"A", "Ana"}, {"B", "Bo"}}, baselines);
  ASSERT_TRUE(fetched.ok()) << fetched.error_text();

  // The total changes its meaning between the phases: first it counts the 2 people, then the 3 + 2
  // = 5 tasks of both together. `done` is what was finished before the event, so a1 comes with 0
  // and only the saving event reaches 5 of 5.
  EXPECT_EQ(event_texts(), (std::vector<std::string>{
                               R"({"done":0,"total":2,"label":"Reading tasks of Ana"})",
                               R"({"done":1,"total":2,"label":"Reading tasks of Bo"})",
                               R"({"done":0,"total":5,"label":"Tasks: a1"})",
                               R"({"done":1,"total":5,"label":"Tasks: a2"})",
                               R"({"done":2,"total":5,"label":"Tasks: a3"})",
                               R"({"done":3,"total":5,"label":"Tasks: b1"})",
                               R"({"done":4,"total":5,"label":"Tasks: b2"})",
                               R"({"done":5,"total":5,"label":"Saving"})",
                           }));
  ASSERT_EQ(fetched->persons.size(), 2u);
  EXPECT_EQ(fetched->persons[0].gid, "A");
  EXPECT_EQ(fetched->persons[0].name, "Ana");
  // These come from the gid listing, the second read for the person, and not from the full task
  // listing.
  EXPECT_EQ(fetched->persons[1].open_gids, (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(fetched->summary.people, 2u);
  EXPECT_EQ(fetched->summary.tasks, 5u);
  EXPECT_EQ(fetched->summary.comments, 0u);
  EXPECT_EQ(fetched->summary.skipped_without_due_date, 0u);
  // Fresh profiles: no photo asked for, and the profile not refreshed.
  EXPECT_EQ(requests_to("/users/A") + requests_to("/users/B"), 0u);
  EXPECT_FALSE(fetched->persons[0].profile_refreshed);
  // An undated task: no place, two hours, no deadline.
  const ImportedTask& a1 = fetched->persons[0].tasks[0];
  EXPECT_EQ(a1.planned_start_ms.ms(), 0);
  EXPECT_EQ(a1.planned_length_ms.ms(), 7200000);
  EXPECT_EQ(a1.deadline_ms.ms(), 0);
  // The listing asked for the person's open tasks in the workspace.
  const std::string query = server_.requests()[0].query;
  // completed_since=now is how Asana is asked for incomplete tasks only.
  EXPECT_NE(query.find("workspace=w1&assignee=A&completed_since=now"), std::string::npos) << query;
}

TEST_F(AsanaImportFetchTest, NoPeopleSendNothingAndOnlySave) {
  Result<FetchedImport> fetched = fetch({});
  ASSERT_TRUE(fetched.ok());
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(event_texts(), (std::vector<std::string>{R"({"done":0,"total":0,"label":"Saving"})"}));

  // People without tasks: their reading events, then saving.
  events_.clear();
  // Two people need four replies: a task listing and a gid listing for each.
  for (int i = 0; i < 4; ++i) server_.reply_json("GET", "/tasks", 200, page(""));
  // The baselines are filled by position here, so a member put in before the fourth one of
  // ImportBaselines would move these gids to another field.
  fetched = fetch({{"A", "Ana"}, {"B", "Bo"}}, ImportBaselines{{}, {}, {}, {"A", "B"}});
  ASSERT_TRUE(fetched.ok());
  EXPECT_EQ(event_texts().back(), R"({"done":0,"total":0,"label":"Saving"})");
  // Two reading events and the saving event; with no tasks there is nothing in between.
  EXPECT_EQ(events_.size(), 3u);
  EXPECT_TRUE(fetched->persons[1].tasks.empty());
}

TEST_F(AsanaImportFetchTest, AFailedListingEndsTheFetchWithItsText) {
  server_.reply_json("GET", "/tasks", 200, page(task("a1")));
  // Ana's listing has succeeded by now. Bo's failure still ends the whole fetch, so no partial
  // import comes back.
  server_.reply_json("GET", "/tasks", 500, R"({"errors":[{"message":"boom"}]})");
  Result<FetchedImport> fetched = fetch({{"A", "Ana"}, {"B", "Bo"}}, ImportBaselines{{}, {}, {}, {"A", "B"}});
  EXPECT_EQ(fetched.error_text(), "Asana error 500: boom");
  EXPECT_EQ(events_.size(), 2u);  // the two reading events, no task event, no saving

  // A failed gid listing ends it too.
  events_.clear();
  server_.reply_json("GET", "/tasks", 200, page(task("a1")));
  // The second reply of a single person answers the gid listing. A 401 has a fixed text of its
  // own, so its empty body doesn't matter.
  server_.reply_json("GET", "/tasks", 401, "");
  fetched = fetch({{"A", "Ana"}}, ImportBaselines{{}, {}, {}, {"A"}});
  EXPECT_EQ(fetched.error_text(), std::string(asana::kTokenRejected));
  EXPECT_NE(event_texts().back(), R"({"done":1,"total":1,"label":"Saving"})");
}

TEST_F(AsanaImportFetchTest, TitlesDueTextsAndPlansFollowTheTask) {
  // Four shapes of a task: a bare gid, a blank name, a padded name with an empty due_at beside a
  // due_on, and a due_at alone. The empty due_at must count as none, so that the third task falls
  // back to its date.
  server_.reply_json(
      "GET", "/tasks", 200,
      page(R"({"gid":"t1"},)"
           R"({"gid":"t2","name":"   "},)"
           R"({"gid":"t3","name":"  word  ","due_at":"","due_on":"2026-03-05","modified_at":"2026-03-01T10:00:00Z",)"
           R"("notes":"see https://x.test","permalink_url":"https://app.asana.test/0/1/t3"},)"
           R"({"gid":"t4","name":"At","due_at":"2026-03-05T15:00:00Z"})"));
  server_.reply_json("GET", "/tasks", 200, page(""));
  server_.reply_json("GET", "/users/A", 200, R"({"data":{"gid":"A","photo":null}})");
  Result<FetchedImport> fetched = fetch({{"A", "Ana"}});
  ASSERT_TRUE(fetched.ok()) << fetched.error_text();
  const std::vector<ImportedTask>& tasks = fetched->persons[0].tasks;
  ASSERT_EQ(tasks.size(), 4u);

  // `at` is the task's position in the listing; it picks the imported task and, moved by one, its
  // event.
  struct Case {
    std::size_t at;
    std::string title, label, due, modified;
  };
  // Title and label have different fallbacks. A task without a name is titled "Untitled task" but
  // labelled "task", while a name of three blanks gets the same title and keeps its blanks in the
  // label. Padding around a real word stays in both.
  const std::vector<Case> cases = {
      {0, "Untitled task", "Tasks: task", "", ""},
      {1, "Untitled task", "Tasks:    ", "", ""},
      {2, "  word  ", "Tasks:   word  ", "2026-03-05", "2026-03-01T10:00:00Z"},
      {3, "At", "Tasks: At", "2026-03-05T15:00:00Z", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(tasks[c.at].title, c.title);
    // Event 0 is the reading event of the one person, so the task at position 0 has event 1.
    EXPECT_EQ(events_[1 + c.at].label, c.label);
    EXPECT_EQ(tasks[c.at].due, c.due);
    EXPECT_EQ(tasks[c.at].modified_at, c.modified);
  }
  // The description carries the notes and the link back to the task.
  EXPECT_NE(tasks[2].description.find("https://app.asana.test/0/1/t3"), std::string::npos) << tasks[2].description;
  // Dated tasks carry the planner's start, length and deadline; the one due
  // at 15:00 ends there, the date-only one by the end of its day.
  const std::int64_t day = 20517LL * 86400000;  // 2026-03-05
  EXPECT_EQ(tasks[3].deadline_ms.ms(), day + 15 * 3600000LL);
  // The two planned hours are placed to end at the due time, which makes the start 13:00.
  EXPECT_EQ((tasks[3].planned_start_ms + tasks[3].planned_length_ms).ms(), day + 15 * 3600000LL);
  EXPECT_GT(tasks[2].deadline_ms.ms(), day);
  EXPECT_GT(tasks[2].planned_length_ms.ms(), 0);
  // Not fresh: the photo was asked for, and an empty one still counts.
  EXPECT_EQ(requests_to("/users/A"), 1u);
  EXPECT_TRUE(fetched->persons[0].profile_refreshed);
  EXPECT_EQ(fetched->persons[0].photo, "");
}

// One linked task that left the person's open list, and what Asana says of it.
struct RecheckCase {
  std::string name;
  int status;          // of the task's state
  std::string state;   // its body
  std::string stored;  // the stored stamp; "" for none
  int story_status;    // 0: no history asked for
  std::string stories;
  // What comes out: "gone", "complete:<stamp>" or "".
  std::string outcome;
};

TEST_F(AsanaImportFetchTest, UnlistedLinkedTasksAreJudgedOneByOne) {
  // One hour before the test's now. The fragment has no comma of its own; the cases put one in
  // front of it.
  const std::string m = R"("modified_at":"2026-03-02T11:00:00Z")";
  // A 404 alone means gone, and a 403 completes the task without a stamp. A closed task is
  // completed unless its modified_at equals the stored stamp. For an open one the newest
  // assignment decides: moved away 60000 ms ago it is left alone, 120000 ms ago it is completed.
  // With an empty or failed history it is completed too.
  const std::vector<RecheckCase> cases = {
      {"deleted", 404, R"({"errors":[{"message":"not found"}]})", "", 0, "", "gone"},
      {"no access", 403, "", "", 0, "", "complete:"},
      {"a failed read", 500, "", "", 0, "", ""},
      {"a network failure is no deletion", 503, "", "", 0, "", ""},
      {"closed, unchanged", 200, R"({"data":{"completed":true,)" + m + "}}", "2026-03-02T11:00:00Z", 0, "", ""},
      {"closed, changed", 200, R"({"data":{"completed":true,)" + m + "}}", "2026-03-01T00:00:00Z", 0, "",
       "complete:2026-03-02T11:00:00Z"},
      {"closed, never stamped", 200, R"({"data":{"completed":true,)" + m + "}}", "", 0, "",
       "complete:2026-03-02T11:00:00Z"},
      {"handed on a minute ago", 200, R"({"data":{"completed":false,)" + m + "}}", "", 200,
       page(assigned("P", 600000) + "," + assigned("X", 60000)), ""},
      {"handed on two minutes ago", 200, R"({"data":{"completed":false,)" + m + "}}", "", 200,
       page(assigned("X", 120000)), "complete:2026-03-02T11:00:00Z"},
      {"unassigned half a minute ago", 200, R"({"data":{"completed":false}})", "", 200, page(assigned("", 30000)), ""},
      {"newest assignment still the person's", 200, R"({"data":{"completed":false}})", "", 200,
       page(assigned("P", 1000)), "complete:"},
      {"no history", 200, R"({"data":{"completed":false}})", "", 200, page(""), "complete:"},
      {"history unreadable", 200, R"({"data":{"completed":false}})", "", 500, "", "complete:"},
  };
  for (const RecheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reply_json("GET", "/tasks/t9", c.status, c.state);
    // A history is scripted only where one should be read.
    if (c.story_status != 0) server_.reply_json("GET", "/tasks/t9/stories", c.story_status, c.stories);
    std::map<std::string, std::string> stamps;
    // No entry at all stands for a task that was never stamped, not an entry with an empty stamp.
    if (!c.stored.empty()) stamps["t9"] = c.stored;
    // The server's log runs on through all the cases, so each one is measured from its own start.
    const std::size_t before = server_.request_count();
    // Both tasks are linked to the person, but t1 is still in the open list, which leaves t9 as
    // the only one to judge.
    const asana::UnlistedTasks out = asana::recheck_unlisted_tasks(*client_, "P", {"t1", "t9"}, {"t1"}, stamps);
    std::string outcome;
    if (!out.gone_gids.empty()) outcome = "gone";
    // A completion replaces "gone", so the deleted case also fails when the task ends up in both
    // lists.
    if (!out.to_complete.empty()) {
      EXPECT_EQ(out.to_complete[0].gid, "t9");
      EXPECT_FALSE(out.to_complete[0].waiting);
      outcome = "complete:" + out.to_complete[0].stamp;
    }
    EXPECT_EQ(outcome, c.outcome);
    // The listed one (t1) is never asked about; at most state and history.
    EXPECT_EQ(server_.request_count() - before, c.story_status == 0 ? 1u : 2u);
  }
  EXPECT_EQ(requests_to("/tasks/t1"), 0u);
}

TEST_F(AsanaImportFetchTest, A404FromARedirectsTargetRemovesNothing) {
  // A 404 speaks for the task only when it comes from the task's own address. Here the address
  // asked for answers with a redirect, so the target's answer must not delete or complete
  // anything.
  server_.redirect("GET", "/tasks/t9", server_.origin() + "/elsewhere/t9");
  const asana::UnlistedTasks out = asana::recheck_unlisted_tasks(*client_, "P", {"t9"}, {}, {});
  EXPECT_TRUE(out.gone_gids.empty());
  EXPECT_TRUE(out.to_complete.empty());
  // Proves that the redirect was followed, and that the empty lists aren't the result of a request
  // that stopped short of the target.
  EXPECT_EQ(server_.requests().back().path, "/elsewhere/t9");
}

TEST_F(AsanaImportFetchTest, OnlyChangedOpenDoneTasksGetAVerdict) {
  const std::string stamp = R"(,"modified_at":"2026-03-02T11:00:00Z")";
  server_.reply_json("GET", "/tasks", 200,
                     page(task("same", stamp) + "," + task("back", stamp) + "," + task("recent", stamp) + "," +
                          task("nostamp")));
  // "recent" is left out of the gid listing and still gets a verdict below, so the full listing is
  // what the done tasks are checked against.
  server_.reply_json("GET", "/tasks", 200, page(gid_item("same") + "," + gid_item("back")));
  // Handed back: away to X, then back to P, both after the stored stamp.
  server_.reply_json("GET", "/tasks/back/stories", 200, page(assigned("X", 3600000) + "," + assigned("P", 1800000)));
  // Given to P only ten seconds before now, which isn't accepted as a hand-back yet.
  server_.reply_json("GET", "/tasks/recent/stories", 200, page(assigned("P", 10000)));
  ImportBaselines baselines;
  baselines.fresh_profiles = {"P"};
  // Of these five, "same" has the stamp it is listed with, "nostamp" has none on either side, and
  // "unlisted" isn't in the listing. That leaves "back" and "recent", whose listed stamps differ
  // from the stored ones.
  baselines.done_by_person["P"] = {{"same", "2026-03-02T11:00:00Z"},
                                   {"back", "2026-03-01T00:00:00Z"},
                                   {"recent", "2026-03-01T00:00:00Z"},
                                   {"nostamp", ""},
                                   {"unlisted", "x"}};
  Result<FetchedImport> fetched = fetch({{"P", "Pat"}}, baselines);
  ASSERT_TRUE(fetched.ok()) << fetched.error_text();
  const std::vector<DoneTaskCheck>& checks = fetched->persons[0].done_task_checks;
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].gid, "back");
  // The check carries the stamp from the listing, not the older one from the baseline.
  EXPECT_EQ(checks[0].stamp, "2026-03-02T11:00:00Z");
  EXPECT_EQ(checks[0].verdict, kHandedBackVerdict);
  EXPECT_EQ(checks[1].gid, "recent");
  EXPECT_NE(checks[1].verdict, kHandedBackVerdict);
  // A task that gets no verdict must not cost a history request either.
  EXPECT_EQ(requests_to("/tasks/same/stories") + requests_to("/tasks/nostamp/stories") +
                requests_to("/tasks/unlisted/stories"),
            0u);
}

TEST(AsanaImportRecordsTest, ListedStampsKeepTheLaterOfARepeatedGid) {
  std::vector<asana::WireTask> tasks(3);
  tasks[0].gid = "a";
  tasks[0].modified_at = "1";
  tasks[1].gid = "b";
  tasks[2].gid = "a";
  tasks[2].modified_at = "2";
  // Index 2 wins over index 0 for "a". A task without modified_at keeps an entry with an empty
  // stamp and isn't dropped from the map.
  EXPECT_EQ(asana::map_listed_stamps(tasks), (std::map<std::string, std::string>{{"a", "2"}, {"b", ""}}));
  // Only a hand-back brings a done task back.
  EXPECT_EQ(asana::verdict_number(asana::DoneVerdict::HandedBack), kHandedBackVerdict);
  EXPECT_NE(asana::verdict_number(asana::DoneVerdict::TooRecent), kHandedBackVerdict);
  EXPECT_NE(asana::verdict_number(asana::DoneVerdict::NotHandedBack), kHandedBackVerdict);
}

}  // namespace
}  // namespace tidemarrow
