// A read never loses or moves work: with the clock fixed, get_timeline
// right after any command stores nothing and answers the rows (and their
// versions) the command answered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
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
  dispatch::Context ctx = app.core().local_context();
  ctx.session.person.reset();
  return app.core().dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args.dump()), ctx);
}

json ok(TestApp& app, std::string_view name, const json& args) {
  dispatch::Reply reply = call(app, name, args);
  EXPECT_TRUE(reply.ok()) << name << ": " << reply.error_text();
  return reply.ok() ? json::parse(reply->view()) : json::object();
}

json read(TestApp& app) { return ok(app, "get_timeline", json::object()); }

// Every stored slot and comment, one line each in id order, and the stamp
// of the last change.
std::string stored(TestApp& app) {
  auto held = app.core().db().lock();
  std::string text;
  for (const char* sql :
       {"SELECT id || '|' || row_id || '|' || assignee_id || '|' || sort_order || '|' || start_at || '|' || end_at"
        " || '|' || duration_ms || '|' || part_of || '|' || status || '|' || delta || '|' || title FROM slots"
        " ORDER BY id",
        "SELECT id || '|' || slot_id || '|' || body FROM comments ORDER BY id",
        "SELECT key || '|' || value FROM meta WHERE key = 'updated_at'"}) {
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

// Minutes of each task by person, from a snapshot.
std::map<std::string, std::int64_t> minutes_by_task_and_person(const json& snapshot) {
  std::map<std::string, std::int64_t> out;
  for (const json& s : snapshot["slots"]) {
    if (s["delta"] != "") continue;
    const std::string task = s["partOf"] == "" ? s["id"].get<std::string>() : s["partOf"].get<std::string>();
    out[task + " of " + s["assigneeId"].get<std::string>()] += s["durationMs"].get<std::int64_t>() / 60'000;
  }
  return out;
}

// Two pieces of one task restored beside the row's Offline parts, with
// the later piece ordered after the first or before it. With a hole
// behind the first piece the read keeps both where they were sent and the
// hole open; without one the restore's own answer holds them joined, as
// the lay-out joins them. Either way the read after it changes nothing.
TEST(ReadsKeepWorkTest, RestoredPiecesAreAnsweredAsTheReadLeavesThem) {
  for (const bool hole : {true, false}) {
    for (const std::int64_t later_order : {1000, -1}) {
      SCOPED_TRACE(std::string(hole ? "with" : "without") + " a hole, later piece ordered " +
                   std::to_string(later_order));
      TestApp app(FixedNow{kStartMs});
      json slots = row_slots(read(app), kAna);
      slots.push_back(task("A", kAna, at(1, 11), 60, "", 500));
      slots.push_back(task("A~later", kAna, at(1, 16), 120, "A", later_order));
      json args{{"rowIds", {row_of(kAna)}}, {"slots", slots}};
      if (hole) args["holes"] = json::array({"A"});
      const json answer = ok(app, "restore_rows", args);
      std::map<std::string, std::int64_t> minutes = minutes_by_task_and_person(answer);
      EXPECT_EQ(minutes["A of " + std::string(kAna)], 180) << task_lines(answer["slots"]);
      if (hole) {
        EXPECT_EQ(answer["holes"], json::array({"A"}));
        EXPECT_NE(task_lines(answer["slots"]).find("A row-assignee-1 assignee-1 #1 " + at(1, 11) + " 60min"),
                  std::string::npos)
            << task_lines(answer["slots"]);
      }
      expect_read_changes_nothing(app, answer, "restore_rows");
      EXPECT_EQ(read(app)["holes"], answer["holes"]);
    }
  }
}

// The pieces of one task may lie in several rows: an Alt-copy keeps its
// task. A re-lay that cuts the copy names its new piece after the task and
// the piece's start, which another row's piece of the task may already
// be called: the other row's piece stays where it is, with its person and
// length, and the new piece gets a name of its own.
TEST(ReadsKeepWorkTest, ANewPieceNamedLikeAnotherRowsPieceTakesNothingOver) {
  TestApp app(FixedNow{kStartMs});
  const std::string day2_eleven = at(2, 11);
  const std::string carla_piece = "T~" + std::to_string(*parse_iso_ms(day2_eleven));
  json carla = row_slots(read(app), kCarla);
  carla.push_back(task("T", kCarla, at(1, 11), 180));
  carla.push_back(task("X", kCarla, at(1, 15), 300));
  carla.push_back(task(carla_piece, kCarla, day2_eleven, 120, "T"));
  ok(app, "restore_rows", json{{"rowIds", {row_of(kCarla)}}, {"slots", carla}});
  // Carla's piece copied onto Bruno's evening: the copy's second hour is
  // cut off to his next working morning, the start of Carla's piece.
  const json answer =
      ok(app, "duplicate_slot", json{{"slotId", carla_piece}, {"toAssigneeId", kBruno}, {"startAt", at(1, 19)}});

  std::map<std::string, std::int64_t> minutes_of_t;
  std::set<std::string> ids;
  for (const json& s : answer["slots"]) {
    EXPECT_TRUE(ids.insert(s["id"].get<std::string>()).second) << "id shown twice: " << s["id"];
    if (s["partOf"] == "T" || s["id"] == "T") minutes_of_t[s["assigneeId"]] += s["durationMs"].get<std::int64_t>() / 60'000;
    if (s["id"] == carla_piece) {
      EXPECT_EQ(s["assigneeId"], kCarla);
      EXPECT_EQ(s["durationMs"], 120 * 60'000);
    }
  }
  EXPECT_EQ(minutes_of_t[std::string(kCarla)], 300);
  EXPECT_EQ(minutes_of_t[std::string(kBruno)], 120);
  EXPECT_NE(task_lines(answer["slots"]).find(carla_piece + "-1 " + row_of(kBruno)), std::string::npos)
      << task_lines(answer["slots"]);
  expect_read_changes_nothing(app, answer, "duplicate_slot of a piece");
}

// A task handed over to another person keeps the id of the piece that was
// dragged ("<task>~<start>"). Moving the first task's slot within its row
// then cuts a new piece at that start: it takes nothing of the other
// person's task.
TEST(ReadsKeepWorkTest, MovingASlotWithinItsRowLeavesAnotherPersonsTaskAlone) {
  TestApp app(FixedNow{kStartMs});
  const std::string handed_over = "X~" + std::to_string(*parse_iso_ms(at(1, 15)));
  json carla = row_slots(read(app), kCarla);
  carla.push_back(task(handed_over, kCarla, at(2, 11), 180));
  ok(app, "restore_rows", json{{"rowIds", {row_of(kCarla)}}, {"slots", carla}});
  json ana = row_slots(read(app), kAna);
  ana.push_back(task("X", kAna, at(1, 11), 180));
  ok(app, "restore_rows", json{{"rowIds", {row_of(kAna)}}, {"slots", ana}});

  const json answer = ok(app, "move_slot", json{{"slotId", "X"}, {"toAssigneeId", kAna}, {"startAt", at(1, 12)}});
  std::map<std::string, std::int64_t> after = minutes_by_task_and_person(answer);
  EXPECT_EQ(after[handed_over + " of " + std::string(kCarla)], 180) << task_lines(answer["slots"]);
  EXPECT_EQ(after["X of " + std::string(kAna)], 180) << task_lines(answer["slots"]);
  expect_read_changes_nothing(app, answer, "move_slot within the row");
}

// The page adopts each answer and bases its next edit on the rows'
// versions in it. After each of these commands, a read (another person's
// page opening) leaves those versions as they were, so the next edit is
// not refused as stale.
TEST(ReadsKeepWorkTest, AReadAfterACommandKeepsTheVersionsItsAnswerGave) {
  TestApp app(FixedNow{kStartMs});
  for (const char* title : {"One", "Two", "Three"}) {
    ok(app, "create_slot", json{{"assigneeId", kAna}, {"partial", {{"title", title}, {"durationMs", 240 * 60'000}}}});
  }
  const auto id_titled = [&](std::string_view title) {
    const json snapshot = read(app);
    for (const json& s : snapshot["slots"]) {
      if (s["title"] == title) return s["id"].get<std::string>();
    }
    return std::string();
  };
  const struct {
    const char* name;
    std::function<json()> args;
  } commands[] = {
      {"delete_slot", [&] { return json{{"slotId", id_titled("One")}}; }},
      {"duplicate_slot", [&] { return json{{"slotId", id_titled("Two")}, {"toAssigneeId", kAna}, {"startAt", at(1, 11)}}; }},
      {"delete_task", [&] { return json{{"slotId", id_titled("Two")}}; }},
      {"set_work_weekends", [&] { return json{{"on", true}}; }},
      {"set_time_zone", [&] { return json{{"zone", "America/New_York"}}; }},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    const json answer = ok(app, command.name, command.args());
    expect_read_changes_nothing(app, answer, command.name);
    // The next drag, based on the answer's versions, is taken.
    json records = row_slots(answer, kAna);
    json versions = json::array();
    for (const json& r : answer["rows"]) versions.push_back(json::array({r["id"], r["version"]}));
    EXPECT_TRUE(call(app, "restore_rows", json{{"rowIds", {row_of(kAna)}}, {"slots", records}, {"rowVersions", versions}}).ok());
  }
}

std::uint32_t env_number(const char* name, std::uint32_t fallback) {
  if (const char* given = std::getenv(name)) return static_cast<std::uint32_t>(std::stoul(given));
  return fallback;
}

// Each task's stored length in minutes (its pieces summed), by task id.
std::map<std::string, std::int64_t> task_lengths(TestApp& app) {
  auto held = app.core().db().lock();
  std::map<std::string, std::int64_t> out;
  auto stmt = held->prepare(
      "SELECT CASE WHEN part_of = '' THEN id ELSE part_of END, SUM(duration_ms) FROM slots WHERE delta = ''"
      " GROUP BY 1");
  EXPECT_TRUE(stmt.ok());
  while (*stmt->step()) out[*stmt->text(0)] = *stmt->integer(1) / 60'000;
  return out;
}

// The stored slots a snapshot shows, as its task lines are written.
std::string stored_task_lines(TestApp& app, const json& snapshot) {
  std::set<std::string> shown;
  for (const json& s : snapshot["slots"]) shown.insert(s["id"]);
  auto held = app.core().db().lock();
  json slots = json::array();
  auto stmt = held->prepare(
      "SELECT id, row_id, assignee_id, sort_order, start_at, duration_ms, part_of, delta FROM slots"
      " ORDER BY row_id, sort_order, id");
  EXPECT_TRUE(stmt.ok());
  while (*stmt->step()) {
    if (!shown.contains(*stmt->text(0))) continue;
    slots.push_back(json{{"id", *stmt->text(0)}, {"rowId", *stmt->text(1)}, {"assigneeId", *stmt->text(2)},
                         {"sortOrder", *stmt->integer(3)}, {"startAt", *stmt->text(4)},
                         {"durationMs", *stmt->integer(5)}, {"partOf", *stmt->text(6)}, {"delta", *stmt->text(7)}});
  }
  return task_lines(slots);
}

// Random runs of the calls the page makes, in the shapes it makes them:
// whole records from the last snapshot with the rows' versions and holes,
// piece and task resizes, drags, Alt-copies, undo of earlier rows and
// trains, deletes and their undo. After every call: a read changes nothing
// stored and answers what the call answered, two reads answer the same,
// a move keeps every other task's length, no id is shown twice, and the
// snapshot shows what is stored.
class PageRun {
 public:
  PageRun(TestApp& app, std::uint32_t seed) : app_(app), rng_(seed) {}

  void start() {
    for (const std::string_view person : {kAna, kBruno, kCarla}) {
      for (int k = 0; k < 3; ++k) {
        ok(app_, "create_slot",
           json{{"assigneeId", person},
                {"partial", {{"title", "Work " + std::to_string(k)}, {"durationMs", (1 + roll(12)) * 45 * 60'000}}}});
      }
    }
    adopt(read(app_));
  }

  void step(int i) {
    const auto [name, args] = next_call();
    const std::map<std::string, std::int64_t> lengths_before = task_lengths(app_);
    dispatch::Reply reply = call(app_, name, args);
    if (!reply.ok()) return;
    ++accepted_;
    const json answer = json::parse(reply->view());
    const std::string what = "step " + std::to_string(i) + ": " + name + " " + args.dump();
    if (!answer.contains("slots")) return;
    check_snapshot(answer, what);
    if (name == "move_slot" || name == "get_timeline") {
      const std::string moved = name == "move_slot" ? task_of(args["slotId"]) : std::string();
      std::map<std::string, std::int64_t> lengths_after = task_lengths(app_);
      for (const auto& [task, minutes] : lengths_before) {
        if (task == moved) continue;
        EXPECT_EQ(lengths_after[task], minutes) << what << ": task " << task << " changed length\nbefore:\n"
                                                << task_lines(last()["slots"]) << "after:\n"
                                                << task_lines(answer["slots"]);
      }
    }
    if (name == "delete_slot") {
      // Deleting one piece leaves the task's other pieces its own.
      const std::string task = task_of(args["slotId"]);
      std::map<std::string, std::string> part_of;
      for (const json& s : answer["slots"]) part_of[s["id"]] = s["partOf"];
      for (const json& s : last()["slots"]) {
        if (s["id"] == args["slotId"] || s["partOf"] != task || !part_of.contains(s["id"])) continue;
        EXPECT_EQ(part_of[s["id"]], task) << what << ": piece " << s["id"] << " left its task";
      }
    }
    const std::string stored_before = stored(app_);
    const std::map<std::string, std::int64_t> lengths = task_lengths(app_);
    const json first = read(app_);
    EXPECT_TRUE(stored(app_) == stored_before) << what << ": the read changed what is stored";
    EXPECT_TRUE(task_lengths(app_) == lengths) << what << ": the read changed a task's length";
    EXPECT_EQ(task_lines(first["slots"]), task_lines(answer["slots"])) << what << ": the read answered other slots";
    EXPECT_EQ(first["rows"], answer["rows"]) << what << ": the read moved the rows' versions";
    const json second = read(app_);
    EXPECT_TRUE(second == first) << what << ": two reads differ";
    EXPECT_TRUE(stored(app_) == stored_before) << what << ": the second read changed what is stored";
    adopt(first);
  }

  int accepted() const { return accepted_; }

 private:
  void check_snapshot(const json& snapshot, const std::string& what) {
    std::set<std::string> ids;
    for (const json& s : snapshot["slots"]) {
      EXPECT_TRUE(ids.insert(s["id"].get<std::string>()).second) << what << ": id shown twice: " << s["id"];
    }
    EXPECT_EQ(task_lines(snapshot["slots"]), stored_task_lines(app_, snapshot)) << what << ": the snapshot is not what is stored";
  }

  void adopt(const json& snapshot) {
    history_.push_back(snapshot);
    if (history_.size() > 6) history_.pop_front();
    tasks_.clear();
    for (const json& s : snapshot["slots"]) {
      if (s["delta"] == "" && s["status"] == "pending") tasks_.push_back(s);
    }
  }
  const json& last() const { return history_.back(); }

  std::string task_of(const std::string& slot_id) const {
    for (const json& s : last()["slots"]) {
      if (s["id"] == slot_id) return s["partOf"] == "" ? slot_id : s["partOf"].get<std::string>();
    }
    return slot_id;
  }

  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng_)];
  }
  std::string some_person() { return std::string(pick(std::vector<std::string_view>{kAna, kBruno, kCarla})); }
  std::string some_time() { return at(roll(5), 11 + roll(9), 15 * roll(4)); }

  json versions_of(const json& snapshot) const {
    json out = json::array();
    for (const json& r : snapshot["rows"]) out.push_back(json::array({r["id"], r["version"]}));
    return out;
  }

  // The row as the page sends it back after an edit: every record the
  // snapshot shows of it.
  json row_records(const json& snapshot, const std::string& row_id) const {
    json out = json::array();
    for (const json& s : snapshot["slots"]) {
      if (s["rowId"] == row_id) out.push_back(s);
    }
    return out;
  }

  std::pair<std::string, json> next_call() {
    const int kind = roll(12);
    if (tasks_.empty() || kind == 0) {
      return {"create_slot", json{{"assigneeId", some_person()},
                                  {"partial", {{"title", "New"}, {"durationMs", (1 + roll(14)) * 45 * 60'000}}}}};
    }
    const json& slot = pick(tasks_);
    const std::string id = slot["id"];
    const std::string row = slot["rowId"];
    switch (kind) {
      case 1:
      case 2:
        return {"move_slot", json{{"slotId", id},
                                  {"toAssigneeId", roll(3) == 0 ? some_person() : slot["assigneeId"].get<std::string>()},
                                  {"startAt", some_time()}}};
      case 3:
        return {"duplicate_slot", json{{"slotId", id}, {"toAssigneeId", some_person()}, {"startAt", some_time()}}};
      case 4:
      case 5: {
        // A piece resized by its handle: the whole row sent back, the piece
        // shorter or longer, a hole behind it when it shrank.
        json records = row_records(last(), row);
        const std::int64_t minutes = slot["durationMs"].get<std::int64_t>() / 60'000;
        const std::int64_t resized = std::max<std::int64_t>(15, minutes + 15 * (roll(9) - 5));
        for (json& s : records) {
          if (s["id"] != id) continue;
          s["durationMs"] = resized * 60'000;
          s["endAt"] = format_iso_ms(*parse_iso_ms(s["startAt"].get<std::string>()) + resized * 60'000);
        }
        json args{{"rowIds", {row}}, {"slots", records}, {"rowVersions", versions_of(last())}};
        if (resized < minutes && roll(3) != 0) args["holes"] = json::array({id});
        return {"restore_rows", args};
      }
      case 6: {
        // Undo: a row as an earlier snapshot held it, based on the last one.
        const json& earlier = history_[roll(static_cast<int>(history_.size()))];
        return {"restore_rows",
                json{{"rowIds", {row}}, {"slots", row_records(earlier, row)}, {"rowVersions", versions_of(last())}}};
      }
      case 7:
        return {roll(3) == 0 ? "delete_task" : "delete_slot", json{{"slotId", id}}};
      case 8:
        return {"update_slot", json{{"slotId", id}, {"patch", {{"durationMs", (1 + roll(16)) * 45 * 60'000}}}}};
      case 9: {
        // A train dragged back: the row's tasks from an earlier snapshot.
        const json& earlier = history_[roll(static_cast<int>(history_.size()))];
        json updates = json::array();
        for (const json& s : earlier["slots"]) {
          if (s["rowId"] != row || s["delta"] != "") continue;
          updates.push_back(json{{"id", s["id"]}, {"startAt", s["startAt"]}, {"endAt", s["endAt"]},
                                 {"durationMs", s["durationMs"]}, {"sortOrder", s["sortOrder"]}});
        }
        return {"restore_train_slots", json{{"updates", updates}, {"rowVersions", versions_of(last())}}};
      }
      case 10:
        return {"get_timeline", json::object()};
      default:
        return {"update_slot", json{{"slotId", id}, {"patch", {{"title", "Renamed " + std::to_string(roll(100))}}}}};
    }
  }

  TestApp& app_;
  std::mt19937 rng_;
  std::deque<json> history_;
  std::vector<json> tasks_;
  int accepted_ = 0;
};

// TIDEMARROW_REPLAY_SEED (the first seed), TIDEMARROW_REPLAY_SEEDS (how
// many runs) and TIDEMARROW_REPLAY_STEPS (calls a run) make longer runs
// than the suite's.
TEST(ReadsKeepWorkTest, RandomPageCallsLeaveNothingForAReadToChange) {
  const std::uint32_t first = env_number("TIDEMARROW_REPLAY_SEED", 1);
  const std::uint32_t seeds = env_number("TIDEMARROW_REPLAY_SEEDS", 2);
  const int steps = static_cast<int>(env_number("TIDEMARROW_REPLAY_STEPS", 40));
  for (std::uint32_t seed = first; seed < first + seeds && !HasFailure(); ++seed) {
    SCOPED_TRACE("replay with TIDEMARROW_REPLAY_SEED=" + std::to_string(seed) + " TIDEMARROW_REPLAY_SEEDS=1");
    TestApp app(FixedNow{kStartMs});
    PageRun run(app, seed);
    run.start();
    for (int i = 0; i < steps && !HasFailure(); ++i) run.step(i);
    EXPECT_GT(run.accepted(), steps / 3);
  }
}

}  // namespace
}  // namespace tidemarrow
