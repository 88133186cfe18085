// A read never loses or moves work: with the clock fixed, get_timeline
// right after any command stores nothing and answers the rows (and their
// versions) the command answered.

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch/arguments.hh"
#include "support/app_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;
using testing::FixedNow;
using testing::TestApp;

// 2030-01-07 (a Monday) 08:00 in the app zone. Each working day runs
// 11:00-14:00 and 15:00-20:00 between the Offline parts.
constexpr std::int64_t kStartMs = 1'894'003'200'000LL + 8 * kHourMs;
constexpr std::string_view kAna = "assignee-1";
constexpr std::string_view kBruno = "assignee-3";
constexpr std::string_view kCarla = "assignee-2";

std::string row_of(std::string_view person) { return "row-" + std::string(person); }

// An instant of the day `day` days after the start's, at `hour`:`minute`.
std::string at(int day, int hour, int minute = 0) {
  return format_iso_ms(day_start_of(kStartMs) + day * kDayMs + hour * kHourMs + minute * 60'000);
}

dispatch::Reply call(TestApp& app, std::string_view name, const json& args) {
  dispatch::Context ctx = app.core().local_context(dispatch::Transport::Invoke);
  ctx.session.person.reset();
  return app.core().dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args.dump()), ctx);
}

json ok(TestApp& app, std::string_view name, const json& args) {
  dispatch::Reply reply = call(app, name, args);
  EXPECT_TRUE(reply.ok()) << name << ": " << reply.error_text();
  return reply.ok() ? json::parse(reply->view()) : json::object();
}

json read(TestApp& app) { return ok(app, "get_timeline", json::object()); }

// Every stored slot and comment, one line each in id order.
std::string stored(TestApp& app) {
  auto held = app.core().db().lock();
  std::string text;
  for (const char* sql :
       {"SELECT id || '|' || row_id || '|' || assignee_id || '|' || sort_order || '|' || start_at || '|' || end_at"
        " || '|' || duration_ms || '|' || part_of || '|' || status || '|' || delta || '|' || title FROM slots"
        " ORDER BY id",
        "SELECT id || '|' || slot_id || '|' || body FROM comments ORDER BY id"}) {
    auto stmt = held->prepare(sql);
    EXPECT_TRUE(stmt.ok());
    while (*stmt->step()) text += *stmt->text(0) + "\n";
    text += "--\n";
  }
  return text;
}

// A task record as the page sends it, for `person`'s row.
json task(std::string_view id, std::string_view person, const std::string& start, std::int64_t minutes,
          std::string_view part_of = "", std::int64_t sort_order = 0) {
  return json{{"asanaDue", ""},      {"asanaGid", ""},   {"asanaPath", ""},
              {"assigneeId", person}, {"deadlineAt", ""}, {"delta", ""},
              {"description", ""},   {"duePrev", ""},    {"durationMs", minutes * 60'000},
              {"endAt", format_iso_ms(*parse_iso_ms(start) + minutes * 60'000)},
              {"estimate", false},   {"id", id},         {"locked", false},
              {"missed", 0},         {"partOf", part_of}, {"rowId", row_of(person)},
              {"sortOrder", sort_order}, {"startAt", start}, {"status", "pending"},
              {"title", std::string(id)}};
}

// The slots of `person`'s row in `snapshot`.
json row_slots(const json& snapshot, std::string_view person) {
  json out = json::array();
  for (const json& s : snapshot["slots"]) {
    if (s["rowId"] == row_of(person)) out.push_back(s);
  }
  return out;
}

json rows_versions(const json& snapshot) {
  json out = json::array();
  for (const json& r : snapshot["rows"]) out.push_back(json{{"rowId", r["id"]}, {"version", r["version"]}});
  return out;
}

// The task slots of a snapshot, one short line each, in its order.
std::string task_lines(const json& slots) {
  std::string text;
  for (const json& s : slots) {
    if (s["delta"] != "") continue;
    text += s["id"].get<std::string>() + " " + s["rowId"].get<std::string>() + " " + s["assigneeId"].get<std::string>() +
            " #" + std::to_string(s["sortOrder"].get<std::int64_t>()) + " " + s["startAt"].get<std::string>() + " " +
            std::to_string(s["durationMs"].get<std::int64_t>() / 60'000) + "min of " + s["partOf"].get<std::string>() +
            "\n";
  }
  return text;
}

// A read right after a command changes nothing stored and answers what
// the command answered.
void expect_read_changes_nothing(TestApp& app, const json& answer, const std::string& what) {
  const std::string before = stored(app);
  const json first = read(app);
  EXPECT_TRUE(stored(app) == before) << what << ": the read changed what is stored";
  EXPECT_EQ(task_lines(first["slots"]), task_lines(answer["slots"])) << what << ": the read answered other slots";
  EXPECT_TRUE(first["slots"] == answer["slots"]) << what << ": the read answered other slots";
  EXPECT_EQ(first["rows"], answer["rows"]) << what << ": the read moved the rows' versions";
  EXPECT_TRUE(read(app) == first) << what << ": two reads differ";
}

// Two pieces of one task restored with a hole behind the first, beside
// the row's Offline parts, with the later piece ordered after the first
// or before it: the read keeps both pieces where they were sent.
TEST(ReadsKeepWorkTest, AHoleBehindARestoredPieceStaysOpenAndTheReadChangesNothing) {
  for (const std::int64_t later_order : {1000, -1}) {
    SCOPED_TRACE("later piece ordered " + std::to_string(later_order));
    TestApp app(FixedNow{kStartMs});
    json slots = row_slots(read(app), kAna);
    slots.push_back(task("A", kAna, at(1, 11), 60, "", 500));
    slots.push_back(task("A~later", kAna, at(1, 16), 120, "A", later_order));
    const json answer = ok(app, "restore_rows",
                           json{{"rowIds", {row_of(kAna)}}, {"slots", slots}, {"holes", {"A"}}});
    EXPECT_EQ(answer["holes"], json::array({"A"}));
    expect_read_changes_nothing(app, answer, "restore_rows with a hole");
    const json after = read(app);
    EXPECT_EQ(after["holes"], json::array({"A"}));
  }
}

}  // namespace
}  // namespace tidemarrow
