// The timeline kept between calls is an optimisation only: long random runs
// of commands through the dispatcher, with the clock moving across midnight
// and the settings changing, must answer byte for byte what a fresh load of
// the stored timeline writes. Each run prints its seed; set
// TIDEMARROW_KEPT_SEED to replay it, and TIDEMARROW_KEPT_STEPS for longer
// runs than the suite's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/arguments.hh"
#include "readmodel/kept_timeline.hh"
#include "readmodel/snapshot_loading.hh"
#include "readmodel/staged_rows.hh"
#include "store/db_clocks.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_mapping.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "support/app_fixture.hh"
#include "support/scan_recorder.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/visibility/visibility.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;
using testing::FixedNow;
using testing::TestApp;

// 2030-01-07 (a Monday) 08:00 in the app zone.
constexpr std::int64_t kStartMs = 1'894'003'200'000LL + 8 * kHourMs;

// The app clock of a run: it starts where the app was set up and moves
// only when the run moves it. Every call of the run, and every fresh load
// it compares with, reads it.
class RunClock {
 public:
  explicit RunClock(std::int64_t at) : now_(at) {}
  void set(std::int64_t at) { now_ = at; }
  std::int64_t now() const { return now_; }
  dispatch::Clock reader() const {
    return [this] { return ZonedMs(now_); };
  }
  db::Clocks clocks() const { return db::Clocks{db::system_utc_clock(), reader()}; }

 private:
  std::int64_t now_ = 0;
};

// A context of the command service for `viewer`, its declared rights left
// unchecked (nothing: a local caller that nobody narrows), on the run's
// clock.
dispatch::Context context_for(AppCore& core, const RunClock& clock, const std::optional<std::string>& viewer) {
  dispatch::Context ctx = core.local_context();
  if (viewer) {
    ctx.session = dispatch::Session::service_token(*viewer);
    ctx.session.rights = dispatch::RightsCheck::Unchecked;
  } else {
    ctx.session.person.reset();
  }
  ctx.clock = clock.reader();
  // As the command service takes them: a large answer shared, not copied.
  ctx.takes_shared_answers = true;
  return ctx;
}

dispatch::Reply call_at(AppCore& core, const RunClock& clock, const std::optional<std::string>& viewer,
                        std::string_view name, const json& args) {
  return core.dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args.dump()),
                                         context_for(core, clock, viewer));
}

// The snapshot for `viewer` loaded afresh from the stored timeline, after a
// full re-lay when `relayout` (what get_timeline answers).
std::string fresh_answer(AppCore& core, const RunClock& clock, const std::optional<std::string>& viewer,
                         bool relayout) {
  const db::Clocks clocks = clock.clocks();
  auto held = core.db().lock();
  // The fresh computation leaves the open holes as the program left them,
  // so that the next answer of the program starts from its own state.
  const OpenHoles holes_before = held->open_holes();
  if (relayout) {
    auto relaid = db::relayout_and_save_keeping_read(held.conn(), clocks.utc);
    EXPECT_TRUE(relaid.ok()) << relaid.error_text();
  }
  auto snap = db::load_snapshot(held.conn(), clocks);
  EXPECT_TRUE(snap.ok()) << snap.error_text();
  if (!snap.ok()) {
    held->open_holes() = holes_before;
    return {};
  }
  held->open_holes() = holes_before;
  if (viewer) filter_snapshot_for_viewer(*snap, std::string_view(*viewer));
  return serialize_timeline_snapshot(*snap);
}

// Every stored row of `table`, each column quoted, one line per row in id
// order: what two states of the file must agree on, byte for byte.
std::string stored_table_text(db::Connection& conn, std::string_view table) {
  const std::string table_text(table);
  auto columns = conn.query_one(
      "SELECT group_concat('quote(\"' || name || '\")', ' || ''|'' || ') FROM pragma_table_info(?1)",
      [](const db::Statement& row) { return row.text(0); }, table_text);
  EXPECT_TRUE(columns.ok()) << columns.error_text();
  if (!columns.ok()) return {};
  auto rows = conn.query_one("SELECT COALESCE(group_concat(line, char(10)), '') FROM (SELECT " + *columns +
                                 " AS line FROM " + table_text + " ORDER BY id)",
                             [](const db::Statement& row) { return row.text(0); });
  EXPECT_TRUE(rows.ok()) << rows.error_text();
  return rows.ok() ? *rows : std::string();
}

std::string stored_slots_and_comments(db::Connection& conn) {
  return stored_table_text(conn, "slots") + "\n--\n" + stored_table_text(conn, "comments");
}

// What get_timeline's re-lay must leave stored: every row laid out again
// and, when any row moves, every row saved as laid out (rowless slots by
// their plain fields). Worked out on the program's own file inside a
// savepoint that is rolled back, from a copy of its open holes, so that the
// program then goes on from its own state.
std::string stored_after_saving_every_row(AppCore& core, const RunClock& clock) {
  auto held = core.db().lock();
  db::Connection& conn = held.conn();
  EXPECT_TRUE(conn.execute_batch("SAVEPOINT every_row").ok());
  OpenHoles holes = held->open_holes();
  auto stored = db::all_slots(conn);
  EXPECT_TRUE(stored.ok()) << stored.error_text();
  std::vector<std::vector<Slot>> groups;
  std::map<std::string, std::size_t> group_of;
  for (Slot& s : *stored) {
    const std::string key = s.row_id.empty() ? s.assignee_id : s.row_id;
    const auto [it, added] = group_of.try_emplace(key, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(std::move(s));
  }
  bool moved = false;
  std::map<std::string, std::vector<Slot>> rows;
  std::vector<Slot> rowless;
  for (const std::vector<Slot>& group : groups) {
    std::vector<Slot> laid = schedule_in_order(conn.calendar(), holes, group);
    if (!db::same_layout(group, laid)) moved = true;
    for (Slot& s : laid) (s.row_id.empty() ? rowless : rows[s.row_id]).push_back(std::move(s));
  }
  if (moved) {
    for (const auto& [row_id, row] : rows) {
      const Status saved = db::save_slots(conn, row_id, row, clock.clocks().utc);
      EXPECT_TRUE(saved.ok()) << saved.error_text();
    }
    for (const Slot& s : rowless) {
      EXPECT_TRUE(conn.execute("UPDATE slots SET sort_order = ?1, status = ?2, title = ?3, description = ?4, "
                               "duration_ms = ?5, start_at = ?6, end_at = ?7, locked = ?9 WHERE id = ?8",
                               s.sort_order, status_name(s.status), s.title, s.description, s.duration_ms.ms(),
                               time_text(s.start_at), time_text(s.end_at), s.id, s.locked ? 1 : 0)
                      .ok());
    }
  }
  std::string text = stored_slots_and_comments(conn);
  EXPECT_TRUE(conn.execute_batch("ROLLBACK TO every_row; RELEASE every_row").ok());
  return text;
}

std::string stored_now(AppCore& core) {
  auto held = core.db().lock();
  return stored_slots_and_comments(held.conn());
}

// The answer of a read from the settled kept state alone, written as the
// dispatcher writes it, after the lock is let go; nothing when the state
// is not settled.
std::optional<std::string> settled_text(AppCore& core, db::SnapshotViewer viewer, const db::Clocks& clocks) {
  std::optional<PrewrittenJson> settled = core.db().settled_timeline(viewer, clocks);
  if (!settled) return std::nullopt;
  return *settled->written();
}

// "" for equal texts, else where they part, with some text of each.
std::string first_difference(const std::string& kept, const std::string& fresh) {
  if (kept == fresh) return "";
  std::size_t at = 0;
  while (at < kept.size() && at < fresh.size() && kept[at] == fresh[at]) ++at;
  const std::size_t from = at < 80 ? 0 : at - 80;
  return "at byte " + std::to_string(at) + "\nkept:  " + kept.substr(from, 240) + "\nfresh: " + fresh.substr(from, 240);
}

class RandomRun {
 public:
  RandomRun(TestApp& app, RunClock& clock, std::uint32_t seed) : app_(app), clock_(clock), rng_(seed) {}

  void step(int i) {
    const std::string viewer = pick(viewers_);
    const auto [name, args] = next_command(viewer);
    // A re-lay stores what a save of every row would store, and no more.
    const std::string must_store =
        name == "get_timeline" ? stored_after_saving_every_row(app_.core(), clock_) : std::string();
    dispatch::Reply reply = call_at(app_.core(), clock_, viewer, name, args);
    if (!reply.ok()) return;
    if (name == "get_timeline") {
      ++relays_checked_;
      ASSERT_EQ(first_difference(stored_now(app_.core()), must_store), "") << "step " << i << ": stored rows";
    }
    // Answers still held by their callers are shared with the next ones of
    // the same state and viewer: a few are kept alive, so that the answers
    // after them are written from a shared text where they can be.
    held_answers_[answers_ % held_answers_.size()] = *reply;
    const std::string text(reply->view());
    if (text.rfind(R"({"anchorStart")", 0) != 0) return;
    ++answers_;
    // Read before any fresh load: one lays the calendar in force anew, and
    // the kept state then waits for the next get_timeline.
    const std::vector<SettledRead> settled = name == "get_timeline" ? std::vector<SettledRead>() : read_settled();
    const std::string fresh = fresh_answer(app_.core(), clock_, viewer, name == "get_timeline");
    ASSERT_EQ(first_difference(text, fresh), "") << "step " << i << ": " << name << " " << args.dump() << " as "
                                                 << viewer;
    for (const SettledRead& read : settled) {
      ++settled_reads_;
      ASSERT_EQ(first_difference(read.text, fresh_answer(app_.core(), clock_, read.viewer, true)), "")
          << "step " << i << ": settled read as " << read.viewer.value_or("everyone") << " after " << name << " "
          << args.dump();
    }
    learn(json::parse(text));
  }

  void start() {
    // Nobody narrows this first answer: it names everyone.
    const json whole = json::parse(whole_team_answer());
    people_.clear();
    for (const json& a : whole["assignees"]) people_.push_back(a["id"]);
    ASSERT_GE(people_.size(), 2u);
    viewers_ = people_;
    viewers_.push_back("");
    // Some work for everyone, so that there is something to move.
    for (const std::string& person : people_) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(call_at(app_.core(), clock_, person, "create_slot",
                            json{{"assigneeId", person}, {"partial", {{"title", "Work " + std::to_string(k)}}}})
                        .ok());
      }
    }
    learn(json::parse(whole_team_answer()));
  }

  int answers() const { return answers_; }
  int settled_reads() const { return settled_reads_; }
  int relays_checked() const { return relays_checked_; }

 private:
  // Reads the ids the next commands pick from out of an answer that names
  // everyone (narrowed answers are passed over).
  void learn(const json& snapshot) {
    if (snapshot["assignees"].size() < people_.size()) return;
    people_.clear();
    for (const json& a : snapshot["assignees"]) people_.push_back(a["id"]);
    teams_.clear();
    for (const json& t : snapshot["teams"]) teams_.push_back(t["id"]);
    comments_ = snapshot["comments"].get<std::vector<json>>();
    slots_.clear();
    offline_.clear();
    for (const json& s : snapshot["slots"]) {
      (s["delta"].get<std::string>().empty() ? slots_ : offline_).push_back(s);
      if (seen_ids_.size() < 400 && roll(8) == 0) seen_ids_.push_back(s["id"]);
    }
  }

  struct SettledRead {
    std::optional<std::string> viewer;
    std::string text;
  };

  // A write that left the kept state settled lets the reads after it share
  // the lock: several viewers read at once from the kept state alone. What
  // they are answered must be what get_timeline's fresh re-lay and load
  // write for them.
  std::vector<SettledRead> read_settled() {
    const std::vector<std::optional<std::string>> viewers{std::nullopt, pick(people_), pick(people_)};
    std::vector<std::optional<std::string>> answers(viewers.size());
    std::vector<std::thread> threads;
    for (std::size_t r = 0; r < viewers.size(); ++r) {
      threads.emplace_back([&, r] {
        const db::SnapshotViewer viewer = viewers[r] ? db::SnapshotViewer(*viewers[r]) : db::kWholeSnapshot;
        answers[r] = settled_text(app_.core(), viewer, clock_.clocks());
      });
    }
    for (std::thread& t : threads) t.join();
    std::vector<SettledRead> settled;
    for (std::size_t r = 0; r < viewers.size(); ++r) {
      if (answers[r]) settled.push_back(SettledRead{viewers[r], std::move(*answers[r])});
    }
    return settled;
  }

  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng_)];
  }
  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string whole_team_answer() {
    dispatch::Reply whole = call_at(app_.core(), clock_, std::nullopt, "get_timeline", json::object());
    EXPECT_TRUE(whole.ok());
    return whole.ok() ? std::string(whole->view()) : "{}";
  }

  std::string slot_start_text(std::int64_t day_offset, std::int64_t hour) {
    return format_iso_ms(day_start_of(clock_.now()) + day_offset * kDayMs + hour * kHourMs);
  }

  // A team id, now and then one that is not there (a refused write).
  std::string some_team() { return teams_.empty() || roll(8) == 0 ? "no-such-team" : pick(teams_); }

  std::pair<std::string, json> next_command(const std::string& viewer) {
    const std::string& person = pick(people_);
    const int kind = roll(30);
    if (kind < 4 || slots_.empty()) return {"get_timeline", json::object()};
    const json& slot = pick(slots_);
    const std::string id = slot["id"];
    switch (kind) {
      case 4:
        return {"create_slot", json{{"assigneeId", person},
                                    {"partial", {{"title", "New"}, {"durationMs", (1 + roll(6)) * 30 * 60'000}}}}};
      case 5:
      case 6:
        return {"move_slot", json{{"slotId", id}, {"toAssigneeId", person}, {"startAt", slot_start_text(roll(5), 9 + roll(8))}}};
      case 7:
        // Every third rename sets the description too; counted apart from
        // the seed's rolls, so that a seed replays the run it always did.
        if (renames_++ % 3 == 0) {
          return {"update_slot", json{{"slotId", id},
                                      {"patch", {{"title", "Renamed " + std::to_string(roll(100))},
                                                 {"description", "Notes " + std::to_string(roll(100))}}}}};
        }
        return {"update_slot", json{{"slotId", id}, {"patch", {{"title", "Renamed " + std::to_string(roll(100))}}}}};
      case 8:
        return {"update_slot", json{{"slotId", id}, {"patch", {{"durationMs", (1 + roll(16)) * 30 * 60'000}}}}};
      case 9:
        return {"update_slot", json{{"slotId", id}, {"patch", {{"status", roll(2) == 0 ? "done" : "pending"}}}}};
      case 10:
        return {"delete_slot", json{{"slotId", id}}};
      case 11:
        if (!offline_.empty()) {
          const json& off = pick(offline_);
          return {"split_delta", json{{"slotId", off["id"]}, {"atMs", clock_.now() + roll(48) * kHourMs}}};
        }
        return {"get_timeline", json::object()};
      case 12:
        // Now and then on a slot seen earlier, which may be shown no more:
        // a comment on a slot that no row built again names.
        return {"add_comment", json{{"slotId", !seen_ids_.empty() && roll(3) == 0 ? pick(seen_ids_) : id},
                                    {"body", "Note " + std::to_string(roll(100))}}};
      case 13:
        // The clock moves on, now and then across midnight.
        clock_.set(clock_.now() + (1 + roll(10)) * kHourMs);
        return {"get_timeline", json::object()};
      case 14:
        return {"set_work_weekends", json{{"on", roll(2) == 0}}};
      case 15: {
        // A range within January: one that wraps round the year would leave
        // nobody a working day, and the searches for a free day would then
        // run to their limits at every step.
        const int from = 8 + roll(3);
        return {"set_team_holidays",
                json{{"holidays", {{"mode", roll(2) == 0 ? "none" : "everyone"},
                                   {"ranges", json::array({json::array({1, from, 1, from + roll(3)})})},
                                   {"workers", json::array()}}},
                     {"nowMs", clock_.now()}}};
      }
      case 16:
        return {"set_assignee_time_zone", json{{"assigneeId", viewer.empty() ? person : viewer},
                                               {"zone", roll(2) == 0 ? "Asia/Tokyo" : "Europe/Madrid"},
                                               {"byAssigneeId", viewer}}};
      case 17:
        return {"set_assignee_day_start", json{{"assigneeId", viewer.empty() ? person : viewer},
                                               {"fromDay", day_start_of(clock_.now()) + (1 + roll(3)) * kDayMs},
                                               {"offsetMs", roll(3) * kHourMs},
                                               {"byAssigneeId", viewer}}};
      case 18: {
        // A row sent back as it is, with a hole behind one of its pieces.
        const std::string row = slot["rowId"];
        json row_slots = json::array();
        for (const json& s : slots_) {
          if (s["rowId"] == row) row_slots.push_back(s);
        }
        for (const json& s : offline_) {
          if (s["rowId"] == row) row_slots.push_back(s);
        }
        return {"restore_rows", json{{"rowIds", {row}}, {"slots", row_slots}, {"holes", {id}}}};
      }
      case 19:
        return {"close_holes", json{{"ids", {id}}}};
      // What narrows the snapshot for a viewer: departments, their admins,
      // leads and admin rights.
      case 20:
        return {"create_team", json{{"name", "Dept " + std::to_string(roll(100))}, {"assigneeId", person}}};
      case 21:
        return {"set_assignee_team", json{{"assigneeId", person}, {"teamId", some_team()}}};
      case 22:
        return {"set_department_admin", json{{"teamId", some_team()}, {"assigneeId", person}}};
      case 23:
        return {"set_assignee_lead", json{{"assigneeId", person}, {"leadId", pick(people_)}}};
      case 24:
        return {"set_assignee_admin", json{{"assigneeId", person}, {"admin", roll(2) == 0}}};
      case 25:
        return {"delete_team", json{{"teamId", some_team()}, {"moves", json::array()}}};
      case 26:
        return {"rename_team", json{{"teamId", some_team()}, {"name", "Renamed " + std::to_string(roll(100))}}};
      case 27: {
        // The people listed in another order.
        std::vector<std::string> order = people_;
        std::shuffle(order.begin(), order.end(), rng_);
        return {"reorder_assignees", json{{"orderedIds", order}}};
      }
      case 28:
        if (!comments_.empty()) {
          const json& c = pick(comments_);
          if (roll(2) == 0) return {"delete_comment", json{{"slotId", c["slotId"]}, {"commentId", c["id"]}}};
          return {"update_comment",
                  json{{"slotId", c["slotId"]}, {"commentId", c["id"]}, {"body", "Edited " + std::to_string(roll(100))}}};
        }
        return {"get_timeline", json::object()};
      default:
        return {"set_time_zone", json{{"zone", roll(2) == 0 ? "America/New_York" : "Europe/Berlin"}}};
    }
  }

  TestApp& app_;
  RunClock& clock_;
  std::mt19937 rng_;
  std::vector<std::string> people_;
  std::vector<std::string> viewers_;
  std::vector<std::string> teams_;
  std::vector<json> comments_;
  std::vector<json> slots_;
  std::vector<json> offline_;
  std::vector<std::string> seen_ids_;
  std::array<dispatch::JsonText, 4> held_answers_;
  int renames_ = 0;
  int answers_ = 0;
  int settled_reads_ = 0;
  int relays_checked_ = 0;
};

std::uint32_t env_number(const char* name, std::uint32_t fallback) {
  if (const char* given = std::getenv(name)) return static_cast<std::uint32_t>(std::stoul(given));
  return fallback;
}

// One random run from `run_seed`, `steps` calls long; with `threads`, the
// kept timeline builds its rows on them.
void run_randomly(std::uint32_t run_seed, int steps, std::optional<db::RowTextThreads> threads = std::nullopt) {
  SCOPED_TRACE("replay with TIDEMARROW_KEPT_SEED=" + std::to_string(run_seed));
  std::cout << "kept timeline run, seed " << run_seed << std::endl;
  RunClock clock(kStartMs);
  TestApp app(FixedNow{kStartMs});
  if (threads) app.core().db().keep_timeline_on(*threads);
  RandomRun random(app, clock, run_seed);
  random.start();
  for (int i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i) random.step(i);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_GT(random.answers(), steps / 3);
  // Many writes touch a row or two and leave the reads after them settled.
  EXPECT_GT(random.settled_reads(), steps / 10);
  EXPECT_GT(random.relays_checked(), steps / 10);
}

// The runs start from a fixed seed, so that the suite repeats itself; a
// seed given in TIDEMARROW_KEPT_SEED explores other runs, and
// TIDEMARROW_KEPT_STEPS makes each run longer.
TEST(KeptTimelineTest, RandomRunsAnswerWhatAFreshLoadWrites) {
  const std::uint32_t seed = env_number("TIDEMARROW_KEPT_SEED", 1);
  const int steps = static_cast<int>(env_number("TIDEMARROW_KEPT_STEPS", 150));
  for (std::uint32_t run = 0; run < 3 && !::testing::Test::HasFatalFailure(); ++run) run_randomly(seed + run, steps);
}

// Rows built on several threads, however few slots each has, answer what
// one thread writes: a fresh load.
TEST(KeptTimelineTest, RandomRunsBuildingRowsOnSeveralThreadsAnswerWhatAFreshLoadWrites) {
  const std::uint32_t seed = env_number("TIDEMARROW_KEPT_SEED", 1);
  const int steps = static_cast<int>(env_number("TIDEMARROW_KEPT_STEPS", 150));
  const db::RowTextThreads threads{.count = 4, .least_slots_each = 1};
  for (std::uint32_t run = 0; run < 2 && !::testing::Test::HasFatalFailure(); ++run) {
    run_randomly(seed + 100 + run, steps, threads);
  }
}

// Runs that once found a kept row that was not the row as stored: a team-wide
// change and a create that handed on a piece renamed apart from its task.
TEST(KeptTimelineTest, RandomRunsThatOnceKeptAPieceAsListed) {
  for (const std::uint32_t run_seed : {4U, 37U, 58U}) {
    run_randomly(run_seed, 150);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Runs in which a weekend change made a day's Offline part with the id of
// another part of that day: one of the two was lost when the row was saved.
TEST(KeptTimelineTest, RandomRunsThatOnceMadeTwoOfflinePartsOfOneId) {
  for (const std::uint32_t run_seed : {231U, 411U}) {
    run_randomly(run_seed, 110);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// After a write of one row or two the reads need no re-lay: they are
// answered from the kept state under the shared lock, and with what a fresh
// re-lay and load writes.
// The first read lays people over the calendar, which makes a calendar of
// equal settings: the read after it is answered from the kept state all
// the same, without queueing for the lay-out step.
// The rows a team-wide change staged as it stored them stand for the file
// only while nothing is written after them: a write through another path
// in between (a slot renamed behind the staging's back) makes the answer
// read the rows again, and either way it is what a fresh load writes. A
// change that rolls back after its staging let the kept rows go leaves the
// next answer what a fresh load writes too.
TEST(KeptTimelineTest, StagedRowsStandForTheFileOnlyWhileNothingIsWrittenAfterThem) {
  enum class After { Nothing, WriteASlot, RollBack };
  const struct {
    const char* what;
    After after;
  } cases[] = {
      {"nothing written after the staging", After::Nothing},
      {"a slot renamed after the staging", After::WriteASlot},
      {"the change rolled back", After::RollBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunClock clock(kStartMs);
    TestApp app(FixedNow{kStartMs});
    const auto read_all = [&] { return call_at(app.core(), clock, std::nullopt, "get_timeline", json::object()); };
    const json first = json::parse(read_all()->view());
    ASSERT_FALSE(first["slots"].empty());
    const std::string renamed = first["slots"][0]["id"];
    int reads_of_every_shown_slot = 0;
    {
      auto held = app.core().db().lock();
      db::Connection& conn = held.conn();
      db::KeptTimeline* kept = conn.kept();
      ASSERT_NE(kept, nullptr);
      if (c.after == After::RollBack) {
        ASSERT_TRUE(conn.execute_batch("BEGIN").ok());
      }
      // Another calendar, as a team-wide change makes: every row is built
      // again, and the kept rows go as the staging starts.
      ASSERT_TRUE(db::write_meta_switch(conn, db::meta_key::kWorkWeekends, true).ok());
      std::unique_ptr<db::StagedRows> staged = kept->stage_rows(conn, clock.clocks());
      ASSERT_TRUE(staged);
      // Every row as stored, as a pass that leaves each row as it is hands it in.
      auto stmt = conn.prepare("SELECT * FROM slots WHERE row_id != '' ORDER BY row_id, sort_order, rowid");
      ASSERT_TRUE(stmt.ok());
      auto slots = db::collect_slots(*stmt);
      ASSERT_TRUE(slots.ok());
      std::map<std::string, std::vector<Slot>> rows;
      for (Slot& s : *slots) rows[s.row_id].push_back(std::move(s));
      for (auto& [row_id, row] : rows) staged->take(row_id, std::move(row));
      ASSERT_TRUE(staged->finish());
      if (c.after == After::RollBack) {
        ASSERT_TRUE(conn.execute_batch("ROLLBACK").ok());
      } else {
        auto taken = kept->keep_staged_rows(conn, std::move(staged));
        ASSERT_TRUE(taken.ok() && *taken);
        if (c.after == After::WriteASlot) {
          ASSERT_TRUE(conn.execute("UPDATE slots SET title = 'Renamed behind' WHERE id = ?1", renamed).ok());
        }
        const testing::ScanRecorder recorder(conn.handle());
        auto answered = db::load_visible_snapshot_laid_out(conn, db::kWholeSnapshot, {}, clock.clocks());
        ASSERT_TRUE(answered.ok()) << answered.error_text();
        for (const auto& [sql, steps] : recorder.runs()) {
          if (sql.starts_with("SELECT * FROM slots WHERE end_at >=")) ++reads_of_every_shown_slot;
        }
      }
    }
    if (c.after == After::Nothing) {
      EXPECT_EQ(reads_of_every_shown_slot, 0) << "the staged rows are taken";
    }
    if (c.after == After::WriteASlot) {
      EXPECT_EQ(reads_of_every_shown_slot, 1) << "the rows are read again";
    }
    const std::optional<std::string> settled = settled_text(app.core(), db::kWholeSnapshot, clock.clocks());
    ASSERT_TRUE(settled.has_value() || c.after == After::RollBack);
    const std::string answer = settled ? *settled : std::string(read_all()->view());
    EXPECT_EQ(first_difference(answer, fresh_answer(app.core(), clock, std::nullopt, false)), "");
    if (c.after == After::WriteASlot) {
      EXPECT_NE(answer.find("Renamed behind"), std::string::npos);
    }
  }
}

TEST(KeptTimelineTest, TheFirstReadLeavesTheNextSettled) {
  const RunClock clock(kStartMs);
  TestApp app(FixedNow{kStartMs});
  const auto first = call_at(app.core(), clock, std::nullopt, "get_timeline", json::object());
  ASSERT_TRUE(first.ok()) << first.error_text();
  const std::optional<std::string> settled = settled_text(app.core(), db::kWholeSnapshot, clock.clocks());
  ASSERT_TRUE(settled.has_value());
  EXPECT_EQ(first_difference(*settled, std::string(first->view())), "");
}

// The id of the first slot of the snapshot with that title, or "".
std::string slot_titled(const json& snapshot, std::string_view title) {
  for (const json& s : snapshot["slots"]) {
    if (s["title"] == title) return s["id"].get<std::string>();
  }
  return {};
}

TEST(KeptTimelineTest, OneRowWritesLeaveTheReadsSettled) {
  const RunClock clock(kStartMs);
  TestApp app(FixedNow{kStartMs});
  const auto read_all = [&] { return call_at(app.core(), clock, std::nullopt, "get_timeline", json::object()); };
  const json first = json::parse(read_all()->view());
  const std::string person = first["assignees"][0]["id"];
  const std::string other = first["assignees"][1]["id"];
  ASSERT_TRUE(call_at(app.core(), clock, person, "create_slot",
                      json{{"assigneeId", person}, {"partial", {{"title", "Kept"}}}})
                  .ok());
  const std::string id = slot_titled(json::parse(read_all()->view()), "Kept");
  ASSERT_FALSE(id.empty());
  const std::string tomorrow_ten = format_iso_ms(day_start_of(kStartMs) + kDayMs + 10 * kHourMs);

  const struct {
    const char* name;
    json args;
  } writes[] = {
      {"create_slot", json{{"assigneeId", person}, {"partial", {{"title", "Another"}, {"durationMs", 3'600'000}}}}},
      {"update_slot", json{{"slotId", id}, {"patch", {{"title", "Renamed"}}}}},
      {"update_slot", json{{"slotId", id}, {"patch", {{"durationMs", 3 * 3'600'000}}}}},
      {"move_slot", json{{"slotId", id}, {"toAssigneeId", other}, {"startAt", tomorrow_ten}}},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(std::string(write.name) + " " + write.args.dump());
    ASSERT_TRUE(call_at(app.core(), clock, person, write.name, write.args).ok());
    const std::optional<std::string> viewers[] = {std::nullopt, other};
    // Both read before the fresh loads, which lay the calendar anew.
    std::optional<std::string> settled[2];
    for (int v = 0; v < 2; ++v) {
      settled[v] = settled_text(app.core(), viewers[v] ? db::SnapshotViewer(*viewers[v]) : db::kWholeSnapshot,
                                clock.clocks());
      ASSERT_TRUE(settled[v].has_value()) << viewers[v].value_or("everyone");
    }
    for (int v = 0; v < 2; ++v) {
      EXPECT_EQ(first_difference(*settled[v], fresh_answer(app.core(), clock, viewers[v], true)), "");
    }
    // The fresh load above laid the calendar anew; a read brings the kept
    // state to it again.
    ASSERT_TRUE(read_all().ok());
  }
}

// A one-row write, and the reads after it, look up the rows they touch:
// no statement steps through anything near every slot of the team.
TEST(KeptTimelineTest, OneRowWritesAndTheReadsAfterThemReadNoWholeTableOfSlots) {
  const RunClock clock(kStartMs);
  TestApp app(FixedNow{kStartMs});
  const auto read_all = [&] { return call_at(app.core(), clock, std::nullopt, "get_timeline", json::object()); };
  const json first = json::parse(read_all()->view());
  const std::string person = first["assignees"][0]["id"];
  const std::string other = first["assignees"][1]["id"];
  // Many done slots in the other person's row, a week back: the team the
  // scans would step through.
  constexpr int kSlots = 400;
  {
    auto held = app.core().db().lock();
    const std::string week_back = format_iso_ms(day_start_of(kStartMs) - 7 * kDayMs + 9 * kHourMs);
    for (int i = 0; i < kSlots; ++i) {
      ASSERT_TRUE(held->execute("INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms,"
                                " start_at, end_at) SELECT ?1, ?2, id, ?3, 'done', 'Old', 60000, ?4, ?4"
                                " FROM person_rows WHERE assignee_id = ?2",
                                "old-" + std::to_string(i), other, 1000 + i, week_back)
                      .ok());
    }
  }
  ASSERT_TRUE(call_at(app.core(), clock, person, "create_slot",
                      json{{"assigneeId", person}, {"partial", {{"title", "Kept"}}}})
                  .ok());
  const std::string id = slot_titled(json::parse(read_all()->view()), "Kept");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(read_all().ok());

  std::vector<std::pair<std::string, int>> runs;
  {
    sqlite3* handle = app.core().db().lock()->handle();
    const testing::ScanRecorder recorder(handle);
    ASSERT_TRUE(call_at(app.core(), clock, person, "update_slot", json{{"slotId", id}, {"patch", {{"title", "R"}}}})
                    .ok());
    ASSERT_TRUE(read_all().ok());
    ASSERT_TRUE(call_at(app.core(), clock, other, "get_timeline", json::object()).ok());
    runs = recorder.runs();
  }
  int slot_statements = 0;
  for (const auto& [sql, steps] : runs) {
    if (sql.find("slots") != std::string::npos) ++slot_statements;
    EXPECT_LT(steps, kSlots / 4) << sql;
  }
  EXPECT_GT(slot_statements, 2);
}

// A change of text, and a drop that cuts its task into two pieces, hand
// the row they stored to the lay-out step: it reads the row's slots no
// second time, and the answer is what a fresh load writes.
TEST(KeptTimelineTest, ARenameAndADropThatCutsAPieceReadTheirRowOnce) {
  const RunClock clock(kStartMs);
  TestApp app(FixedNow{kStartMs});
  const auto read_all = [&] { return call_at(app.core(), clock, std::nullopt, "get_timeline", json::object()); };
  const std::string person = json::parse(read_all()->view())["assignees"][0]["id"];
  ASSERT_TRUE(call_at(app.core(), clock, person, "create_slot",
                      json{{"assigneeId", person}, {"partial", {{"title", "Cut"}, {"durationMs", 2 * kHourMs}}}})
                  .ok());
  const std::string id = slot_titled(json::parse(read_all()->view()), "Cut");
  ASSERT_FALSE(id.empty());
  // Each working day runs 11:00-14:00 and 15:00-20:00 between the Offline
  // parts: two hours from 13:00 tomorrow go on after the break.
  const std::string tomorrow_one = format_iso_ms(day_start_of(kStartMs) + kDayMs + 13 * kHourMs);
  const struct {
    const char* name;
    json args;
  } writes[] = {
      {"update_slot", json{{"slotId", id}, {"patch", {{"title", "Renamed"}, {"description", "Notes"}}}}},
      {"move_slot", json{{"slotId", id}, {"toAssigneeId", person}, {"startAt", tomorrow_one}}},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.name);
    ASSERT_TRUE(read_all().ok());
    std::vector<std::pair<std::string, int>> runs;
    std::string answer;
    {
      sqlite3* handle = app.core().db().lock()->handle();
      const testing::ScanRecorder recorder(handle);
      dispatch::Reply reply = call_at(app.core(), clock, person, write.name, write.args);
      ASSERT_TRUE(reply.ok()) << reply.error_text();
      answer = std::string(reply->view());
      runs = recorder.runs();
    }
    int row_reads = 0;
    for (const auto& [sql, steps] : runs) {
      if (sql.rfind("SELECT * FROM slots WHERE row_id", 0) == 0 || sql.find("rowid IN (SELECT rowid") != std::string::npos) {
        ++row_reads;
      }
    }
    EXPECT_EQ(row_reads, 1);
    EXPECT_EQ(first_difference(answer, fresh_answer(app.core(), clock, person, false)), "");
  }
  // The drop did cut the task.
  int pieces = 0;
  const json after = json::parse(read_all()->view());
  for (const json& s : after["slots"]) {
    if (s["id"] == id || s["partOf"] == id) ++pieces;
  }
  EXPECT_EQ(pieces, 2);
}

// A piece renamed apart from its task keeps its own title in the file: the
// lay-out cuts the piece again from the task, with the task's title, and
// the save of the row leaves the stored title. Whatever is handed on from
// such a write must be the row as stored, not as the lay-out listed it.
TEST(KeptTimelineTest, APieceRenamedApartFromItsTaskIsAnsweredAsStored) {
  const std::string tomorrow_one = format_iso_ms(day_start_of(kStartMs) + kDayMs + 13 * kHourMs);
  const std::string next_day_one = format_iso_ms(day_start_of(kStartMs) + 2 * kDayMs + 13 * kHourMs);
  // The day the long work lies on, a week after tomorrow.
  const CivilDate later = civil_date_of(day_start_of(kStartMs) + 8 * kDayMs);
  const struct {
    const char* name;
    std::function<json(const std::string& task, const std::string& person)> args;
  } laying_writes[] = {
      {"move_slot",
       [&](const std::string& task, const std::string& person) {
         return json{{"slotId", task}, {"toAssigneeId", person}, {"startAt", next_day_one}};
       }},
      {"create_slot",
       [](const std::string&, const std::string& person) {
         return json{{"assigneeId", person}, {"partial", {{"title", "New"}, {"durationMs", kHourMs}}}};
       }},
      {"set_work_weekends", [](const std::string&, const std::string&) { return json{{"on", true}}; }},
      {"set_time_zone", [](const std::string&, const std::string&) { return json{{"zone", "America/New_York"}}; }},
      {"set_team_holidays",
       [&](const std::string&, const std::string&) {
         const json range = json::array({later.month, later.day, later.month, later.day});
         return json{{"holidays", {{"mode", "everyone"}, {"ranges", json::array({range})}, {"workers", json::array()}}},
                     {"nowMs", kStartMs}};
       }},
  };
  for (const auto& write : laying_writes) {
    SCOPED_TRACE(write.name);
    const RunClock clock(kStartMs);
    TestApp app(FixedNow{kStartMs});
    const auto read_all = [&] { return call_at(app.core(), clock, std::nullopt, "get_timeline", json::object()); };
    const std::string person = json::parse(read_all()->view())["assignees"][0]["id"];
    ASSERT_TRUE(call_at(app.core(), clock, person, "create_slot",
                        json{{"assigneeId", person}, {"partial", {{"title", "Cut"}, {"durationMs", 2 * kHourMs}}}})
                    .ok());
    const std::string task = slot_titled(json::parse(read_all()->view()), "Cut");
    ASSERT_FALSE(task.empty());
    // Two hours from 13:00 tomorrow go on after the break: the drop cuts a
    // piece, and the task is then renamed apart from it.
    ASSERT_TRUE(
        call_at(app.core(), clock, person, "move_slot",
                json{{"slotId", task}, {"toAssigneeId", person}, {"startAt", tomorrow_one}})
            .ok());
    ASSERT_TRUE(
        call_at(app.core(), clock, person, "update_slot", json{{"slotId", task}, {"patch", {{"title", "Renamed"}}}})
            .ok());
    // Work that runs past the weekend, for a team-wide change to move.
    ASSERT_TRUE(call_at(app.core(), clock, person, "create_slot",
                        json{{"assigneeId", person}, {"partial", {{"title", "Long"}, {"durationMs", 40 * kHourMs}}}})
                    .ok());
    const std::string piece = slot_titled(json::parse(read_all()->view()), "Cut");
    ASSERT_FALSE(piece.empty());

    dispatch::Reply reply = call_at(app.core(), clock, person, write.name, write.args(task, person));
    ASSERT_TRUE(reply.ok()) << reply.error_text();
    EXPECT_EQ(first_difference(std::string(reply->view()), fresh_answer(app.core(), clock, person, false)), "");
    const std::optional<std::string> settled = settled_text(app.core(), db::kWholeSnapshot, clock.clocks());
    if (settled) {
      EXPECT_EQ(first_difference(*settled, fresh_answer(app.core(), clock, std::nullopt, true)), "");
    }
    EXPECT_EQ(first_difference(std::string(read_all()->view()), fresh_answer(app.core(), clock, std::nullopt, true)),
              "");
  }
}

// A write that leaves its row where the lay-out still moves it lays out
// and stores, before it answers, the rows that need it, and no more than a
// re-lay of every row stores, nor less: a row that such a re-lay would
// write without moving it (here an Offline part stored under the wrong
// kind) is written too. The read after it then stores nothing.
TEST(KeptTimelineTest, AWriteThatLeavesARowMovingStoresWhatAReLayOfEveryRowStores) {
  const RunClock clock(kStartMs);
  TestApp app(FixedNow{kStartMs});
  const auto read_all = [&] {
    dispatch::Reply reply = call_at(app.core(), clock, std::nullopt, "get_timeline", json::object());
    EXPECT_TRUE(reply.ok());
    return json::parse(reply.ok() ? reply->view() : "{}");
  };
  const json first = read_all();
  const std::string person = first["assignees"][0]["id"];
  const std::string other = first["assignees"][1]["id"];
  for (const std::string& who : {person, person, person, person, other}) {
    ASSERT_TRUE(call_at(app.core(), clock, who, "create_slot", json{{"assigneeId", who}, {"partial", {{"title", "Task"}}}})
                    .ok());
  }
  // The person's row sent back as it stands but with its latest task made
  // a later piece of the task before it: the lay-out then joins the two.
  // Answers how many tasks the command's answer holds in the row.
  const auto send_back_joined = [&](const char* when) -> std::size_t {
    SCOPED_TRACE(when);
    const json snapshot = read_all();
    json row_slots = json::array();
    std::string row_id;
    std::vector<std::size_t> tasks;
    for (const json& s : snapshot["slots"]) {
      if (s["assigneeId"] != person) continue;
      row_id = s["rowId"];
      if (s["delta"] == "") tasks.push_back(row_slots.size());
      row_slots.push_back(s);
    }
    std::sort(tasks.begin(), tasks.end(),
              [&](std::size_t a, std::size_t b) { return row_slots[a]["startAt"] < row_slots[b]["startAt"]; });
    EXPECT_GE(tasks.size(), 2u);
    if (tasks.size() < 2) return 0;
    const json& before = row_slots[tasks[tasks.size() - 2]];
    row_slots[tasks.back()]["partOf"] = before["partOf"] == "" ? before["id"] : before["partOf"];
    dispatch::Reply reply =
        call_at(app.core(), clock, person, "restore_rows", json{{"rowIds", {row_id}}, {"slots", row_slots}});
    EXPECT_TRUE(reply.ok()) << reply.error_text();
    if (!reply.ok()) return 0;
    const json answer = json::parse(reply->view());
    // What the command stored is what a re-lay of every row leaves, and
    // the command answered it.
    EXPECT_EQ(first_difference(stored_now(app.core()), stored_after_saving_every_row(app.core(), clock)), "");
    EXPECT_EQ(first_difference(answer.dump(), json::parse(fresh_answer(app.core(), clock, std::nullopt, false)).dump()), "");
    const std::string stored = stored_now(app.core());
    EXPECT_EQ(read_all(), answer);
    EXPECT_EQ(first_difference(stored_now(app.core()), stored), "") << "the read stored something";
    std::size_t left = 0;
    for (const json& s : answer["slots"]) left += s["assigneeId"] == person && s["delta"] == "";
    return left;
  };

  EXPECT_EQ(send_back_joined("the first moving write"), 3u);
  EXPECT_EQ(send_back_joined("a moving write"), 2u);

  // The other person's first morning part stored as a lunch, as no save
  // stores it: its layout stands, so only a re-lay that stores every row
  // mends it. A read moves nothing, so it stores nothing.
  std::string mislabelled;
  {
    auto held = app.core().db().lock();
    auto id = held->query_one(
        "SELECT id FROM slots WHERE assignee_id = ?1 AND delta = 'morning' ORDER BY start_at LIMIT 1",
        [](const db::Statement& row) { return row.text(0); }, other);
    ASSERT_TRUE(id.ok()) << id.error_text();
    mislabelled = *id;
    ASSERT_TRUE(held->execute("UPDATE slots SET delta = 'lunch' WHERE id = ?1", mislabelled).ok());
  }
  const std::string before_read = stored_now(app.core());
  EXPECT_EQ(first_difference(before_read, stored_after_saving_every_row(app.core(), clock)), "");
  read_all();
  EXPECT_EQ(first_difference(stored_now(app.core()), before_read), "");
  EXPECT_EQ(send_back_joined("a moving write after the mislabelling"), 1u);
  auto held = app.core().db().lock();
  auto delta = held->query_one("SELECT delta FROM slots WHERE id = ?1", [](const db::Statement& row) { return row.text(0); },
                               mislabelled);
  ASSERT_TRUE(delta.ok());
  EXPECT_EQ(*delta, "morning");
}

// An open hole is checked again at every answer, and with nothing changed
// the check finds it open again: reads then share the lock as well, and
// answer the hole as get_timeline does. A write that closes it brings the
// reads back to get_timeline.
TEST(KeptTimelineTest, AnOpenHoleLeavesTheReadsSettled) {
  const RunClock clock(kStartMs);
  TestApp app(FixedNow{kStartMs});
  const auto read_all = [&] { return json::parse(call_at(app.core(), clock, std::nullopt, "get_timeline", json::object())->view()); };
  const std::string person = read_all()["assignees"][0]["id"];
  for (const char* title : {"First", "Second"}) {
    ASSERT_TRUE(call_at(app.core(), clock, person, "create_slot",
                        json{{"assigneeId", person}, {"partial", {{"title", title}}}})
                    .ok());
  }
  // The row sent back with the second slot as a later piece of the first,
  // two hours after it: a hole behind the first piece.
  json row_slots = json::array();
  std::string first_id;
  std::string row_id;
  std::string first_end;
  const json created = read_all();
  for (const json& s : created["slots"]) {
    if (s["assigneeId"] == person && s["title"] == "First") {
      first_id = s["id"], row_id = s["rowId"], first_end = s["endAt"];
      row_slots.push_back(s);
    }
  }
  ASSERT_FALSE(first_id.empty());
  for (json s : created["slots"]) {
    if (s["assigneeId"] != person || s["title"] != "Second") continue;
    const std::int64_t start = *parse_iso_ms(first_end) + 2 * kHourMs;
    s["partOf"] = first_id;
    s["startAt"] = format_iso_ms(start);
    s["endAt"] = format_iso_ms(start + s["durationMs"].get<std::int64_t>());
    row_slots.push_back(s);
  }
  ASSERT_TRUE(call_at(app.core(), clock, person, "restore_rows",
                      json{{"rowIds", {row_id}}, {"slots", row_slots}, {"holes", {first_id}}})
                  .ok());
  read_all();
  ASSERT_EQ(read_all()["holes"], json::array({first_id}));

  const auto settled = [&] { return settled_text(app.core(), db::kWholeSnapshot, clock.clocks()); };
  const std::optional<std::string> shared = settled();
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(first_difference(*shared, fresh_answer(app.core(), clock, std::nullopt, true)), "");
  EXPECT_EQ(json::parse(*shared)["holes"], json::array({first_id}));

  // A write that closes it lays its row out before it answers: the reads
  // after it are settled again, and answer no hole.
  ASSERT_TRUE(call_at(app.core(), clock, person, "close_holes", json{{"ids", {first_id}}}).ok());
  const std::optional<std::string> closed = settled();
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(first_difference(*closed, fresh_answer(app.core(), clock, std::nullopt, true)), "");
  EXPECT_EQ(json::parse(*closed)["holes"], json::array());
  EXPECT_EQ(read_all()["holes"], json::array());
}

// Reads of a settled timeline run beside each other while writes come in
// between: every answer is whole, and the last one is what is stored.
TEST(KeptTimelineTest, ReadsBesideReadsAndWritesAnswerWholeSnapshots) {
  const RunClock clock(kStartMs);
  TestApp app(FixedNow{kStartMs});
  const auto read_all = [&] { return call_at(app.core(), clock, std::nullopt, "get_timeline", json::object()); };
  const json first = json::parse(read_all()->view());
  const std::string person = first["assignees"][0]["id"];
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(call_at(app.core(), clock, person, "create_slot",
                        json{{"assigneeId", person}, {"partial", {{"title", "T"}}}})
                    .ok());
  }
  const json created = json::parse(read_all()->view());
  std::string slot_id;
  for (const json& s : created["slots"]) {
    if (s["title"] == "T") slot_id = s["id"];
  }
  ASSERT_FALSE(slot_id.empty());

  std::atomic<int> whole_answers{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        dispatch::Reply reply = read_all();
        if (reply.ok() && json::accept(reply->view())) ++whole_answers;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 25; ++i) {
      const std::string title = "T" + std::to_string(i);
      const json args{{"slotId", slot_id}, {"patch", {{"title", title}}}};
      dispatch::Reply reply = call_at(app.core(), clock, person, "update_slot", args);
      ASSERT_TRUE(reply.ok());
      // Written after the write let go of its lock, the answer still holds
      // the write itself.
      EXPECT_NE(reply->view().find("\"title\":\"" + title + "\""), std::string_view::npos) << title;
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(whole_answers.load(), 100);
  dispatch::Reply last = read_all();
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->view(), fresh_answer(app.core(), clock, std::nullopt, true));
  EXPECT_NE(last->view().find(R"("title":"T24")"), std::string::npos);
}

}  // namespace
}  // namespace tidemarrow
