// A team-wide setting and a start of the program touch every row. On a
// generated team of a few dozen people, through the dispatcher as a client
// calls it, each answer must be what a full re-lay from scratch gives: a
// connection of its own, keeping nothing, lays every row out again until it
// stands (storing nothing, since the answer holds its rows as the next read
// leaves them) and loads the snapshot afresh, byte for byte the same text.
// A start that passes over rows it remembers must leave the file exactly as
// a start that checks every row does.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "app/dispatch/arguments.hh"
#include "app/setup.hh"
#include "base/uuid.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/row_mapping.hh"
#include "store/save_slots.hh"
#include "store/schema/schema_tables.hh"
#include "store/sql/row_collect.hh"
#include "store/sql/transaction.hh"
#include "support/temp_dir.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

constexpr int kPeople = 12;
constexpr int kWorkingDays = 10;
constexpr std::int64_t kHourMs = 3'600'000;
// Wednesday 2026-01-07 10:00 in the app zone.
const std::int64_t kNow = *parse_iso_ms("2026-01-07T10:00:00.000Z");
constexpr const char* kAdmin = "p-0";

void must(const Status& s) { ASSERT_TRUE(s.ok()) << s.error_text(); }

Slot new_slot(const std::string& person, std::int64_t start, std::int64_t length, SlotStatus status) {
  Slot s;
  s.id = new_uuid();
  s.assignee_id = person;
  s.row_id = "row-" + person;
  s.status = status;
  return place_slot(s, ZonedMs(start), Duration(length));
}

// Each person's working days framed by Offline time, three tasks a day of
// lengths that do not fill it alike, so that a change moves work around.
void store_team(db::Connection& conn) {
  auto tx = db::Transaction::begin(conn);
  ASSERT_TRUE(tx.ok());
  for (int t = 0; t < 3; ++t) {
    must(conn.execute("INSERT INTO teams (id, name, sort_order) VALUES (?1, ?2, ?3)", "team-" + std::to_string(t),
                      "Department " + std::to_string(t), t));
  }
  static constexpr std::int64_t kTaskMinutes[] = {150, 120, 180, 90, 210, 120, 240};
  const std::int64_t today = day_start_of(kNow);
  for (int p = 0; p < kPeople; ++p) {
    const std::string person = "p-" + std::to_string(p);
    must(conn.execute("INSERT INTO assignees (id, name, avatar_color, sort_order, team_id, general_admin) "
                      "VALUES (?1, ?2, '#3366aa', ?3, ?4, ?5)",
                      person, "Person " + std::to_string(p), p, "team-" + std::to_string(p % 3), p == 0 ? 1 : 0));
    must(conn.execute("INSERT INTO person_rows (id, assignee_id, sort_order) VALUES (?1, ?2, 0)", "row-" + person,
                      person));
    int placed = 0;
    for (int d = 0; placed < kWorkingDays; ++d) {
      const std::int64_t day = today + d * kDayMs;
      if (weekday_of(day) >= 5) continue;
      using Part = std::tuple<const char*, std::int64_t, std::int64_t>;
      for (const auto& [kind, from, length] :
           {Part{"morning", 0, 9 * kHourMs}, Part{"lunch", 13 * kHourMs, kHourMs}, Part{"evening", 18 * kHourMs, 6 * kHourMs}}) {
        Slot s = new_slot(person, day + from, length, SlotStatus::Blocked);
        s.title = "Offline";
        s.delta = kind;
        must(db::insert_slot(conn, s, s.row_id));
      }
      std::int64_t t = day + 9 * kHourMs;
      for (int k = 0; k < 3; ++k) {
        const std::int64_t length = kTaskMinutes[(p + placed + k) % 7] * 60'000;
        Slot s = new_slot(person, t, length, SlotStatus::Pending);
        s.title = "Task " + std::to_string(placed) + "." + std::to_string(k);
        must(db::insert_slot(conn, s, s.row_id));
        if (k == 0 && placed % 4 == 0) {
          must(conn.execute("INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES (?1, ?2, ?3, "
                            "'A note.', '2026-01-05T09:00:00.000Z')",
                            new_uuid(), s.id, person));
        }
        t += length;
      }
      ++placed;
    }
  }
  must(tx->commit());
}

// Every stored slot, every column, in the table's own order. A new Offline
// slot gets a random id, so an id (or a task's id) outside `known` reads
// as "(new)".
std::vector<std::string> stored_slots(db::Connection& conn, const std::set<std::string>* known = nullptr) {
  auto stmt = conn.prepare("SELECT * FROM slots ORDER BY rowid");
  EXPECT_TRUE(stmt.ok());
  std::vector<std::string> rows;
  while (*stmt->step()) {
    std::string row;
    for (int c = 0; c < stmt->column_count(); ++c) {
      auto text = stmt->is_null(c) ? Result<std::string>(std::string("NULL")) : stmt->text(c);
      std::string value = text.ok() ? *text : std::string("?");
      const std::string_view column = stmt->column_name(c);
      if (known != nullptr && (column == "id" || column == "part_of") && !value.empty() &&
          !known->contains(value.substr(0, 36))) {
        value = "(new)";
      }
      row += value + "|";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::set<std::string> slot_ids(db::Connection& conn) {
  std::set<std::string> ids;
  auto stmt = conn.prepare("SELECT id FROM slots");
  EXPECT_TRUE(stmt.ok());
  while (*stmt->step()) ids.insert(*stmt->text(0));
  return ids;
}

class TeamChangeRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      auto opened = db::DbState::open(db_path());
      ASSERT_TRUE(opened.ok());
      auto held = (*opened)->lock();
      must(db::create_current_schema(held.conn()));
      store_team(held.conn());
    }
    start(kNow);
  }

  fs::path db_path() const { return dir_ / std::string(kDatabaseFileName); }

  void start(std::int64_t now_ms) {
    core_.reset();
    SetupOptions options;
    options.data_dir = dir_.path();
    options.initial_password = "team-change-pass";
    options.password_hash_cost = HashCost::Minimal;
    options.hourly_backup = BackupThread::None;
    options.fixed_now_ms = ZonedMs(now_ms);
    options.err = &notices_;
    auto core = setup_app(options);
    ASSERT_TRUE(core.ok()) << core.error_text();
    core_ = std::move(*core);
    now_ms_ = now_ms;
  }

  dispatch::Reply reply_of(std::string_view name, const std::string& args, std::optional<std::string> person = kAdmin) {
    dispatch::Context ctx = core_->local_context();
    ctx.session.person = std::move(person);
    return core_->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(args), ctx);
  }

  std::string call(std::string_view name, const std::string& args, std::optional<std::string> person = kAdmin) {
    dispatch::Reply reply = reply_of(name, args, std::move(person));
    EXPECT_TRUE(reply.ok()) << name << ": " << reply.error_text();
    return reply.ok() ? std::string(reply->view()) : std::string();
  }

  // A full re-lay from scratch on a connection of its own: every row laid
  // out until it stands, then the snapshot loaded afresh for `viewer`.
  // Nothing may be stored by it.
  void expect_fresh_relay_gives(const std::string& answer, db::SnapshotViewer viewer, const std::string& step) {
    auto fresh = db::DbState::open(db_path());
    ASSERT_TRUE(fresh.ok());
    std::vector<std::string> before;
    {
      auto held = (*fresh)->lock();
      before = stored_slots(held.conn());
    }
    const db::Clocks clocks{db::system_utc_clock(), [now = now_ms_] { return ZonedMs(now); }};
    auto relaid = db::db_get_timeline_records(**fresh, viewer, clocks);
    ASSERT_TRUE(relaid.ok()) << relaid.error_text();
    auto held = (*fresh)->lock();
    EXPECT_EQ(stored_slots(held.conn()), before) << step << ": the answer left rows a re-lay moves";
    // The stamp is the file's, read by both.
    EXPECT_EQ(answer, serialize_timeline_snapshot(*relaid)) << step;
  }

  testing::TempDir dir_;
  std::ostringstream notices_;
  std::unique_ptr<AppCore> core_;
  std::int64_t now_ms_ = 0;
};

TEST_F(TeamChangeRelayTest, EachTeamSettingAnswersWhatAFreshRelayGives) {
  ASSERT_NO_FATAL_FAILURE(expect_fresh_relay_gives(call("get_timeline", "{}"), kAdmin, "first read"));
  const std::string now = std::to_string(kNow);
  const struct {
    const char* step;
    const char* command;
    std::string args;
  } steps[] = {
      // Monday 12 January, three working days ahead.
      {"holiday set", "set_team_holidays",
       R"({"holidays":{"mode":"everyone","ranges":[[1,12,1,12]],"workers":[]},"nowMs":)" + now + "}"},
      {"weekends on", "set_work_weekends", R"({"on":true})"},
      {"zone changed", "set_time_zone", R"({"zone":"Europe/London"})"},
      {"holiday for some", "set_team_holidays",
       R"({"holidays":{"mode":"some","ranges":[[1,9,1,9]],"workers":["p-1","p-2"]},"nowMs":)" + now + "}"},
      {"weekends off", "set_work_weekends", R"({"on":false})"},
      {"zone back", "set_time_zone", R"({"zone":"Europe/Madrid"})"},
      {"holidays cleared", "set_team_holidays",
       R"({"holidays":{"mode":"none","ranges":[],"workers":[]},"nowMs":)" + now + "}"},
  };
  for (const auto& s : steps) {
    // A change the lay-out refuses (work that would overlap) writes
    // nothing; the read after it is then checked alike.
    const dispatch::Reply reply = reply_of(s.command, s.args);
    const std::string read_after = call("get_timeline", "{}");
    const std::string answer = reply.ok() ? std::string(reply->view()) : read_after;
    // The read after it is the same answer, and stores nothing.
    EXPECT_EQ(read_after, answer) << s.step;
    ASSERT_NO_FATAL_FAILURE(expect_fresh_relay_gives(answer, kAdmin, s.step));
    // A narrower viewer's answer too.
    ASSERT_NO_FATAL_FAILURE(expect_fresh_relay_gives(call("get_timeline", "{}", "p-4"), "p-4", s.step));
  }
}

TEST_F(TeamChangeRelayTest, NobodyIsAnsweredTheEmptySnapshotAFreshLoadGives) {
  // Just started: nothing is kept yet.
  const std::string nobody = call("get_timeline", "{}", std::string());
  auto fresh = db::DbState::open(db_path());
  ASSERT_TRUE(fresh.ok());
  auto held = (*fresh)->lock();
  auto loaded = db::load_snapshot_for_viewer(held.conn(), std::string_view(""));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(nobody, serialize_timeline_snapshot(*loaded));
}

TEST_F(TeamChangeRelayTest, StartsOfNewDaysAndOfTheSameDayLeaveWhatCheckingEveryRowLeaves) {
  // A holiday ahead leaves days that the start's checks mend.
  call("set_team_holidays",
       R"({"holidays":{"mode":"everyone","ranges":[[1,12,1,12]],"workers":[]},"nowMs":)" + std::to_string(kNow) + "}");
  for (int day = 1; day <= 3; ++day) {
    for (int same_day_start = 0; same_day_start < 2; ++same_day_start) {
      const std::string step = "day " + std::to_string(day) + (same_day_start ? " again" : "");
      core_.reset();
      // The same start on a copy whose remembered checks are forgotten:
      // every row is checked there.
      testing::TempDir copy;
      fs::copy(dir_.path(), copy.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      std::set<std::string> known;
      {
        auto opened = db::DbState::open(copy / std::string(kDatabaseFileName));
        ASSERT_TRUE(opened.ok());
        auto held = (*opened)->lock();
        must(held->execute("DELETE FROM offline_checks"));
        known = slot_ids(held.conn());
      }
      SetupOptions options;
      options.data_dir = copy.path();
      options.initial_password = "team-change-pass";
      options.password_hash_cost = HashCost::Minimal;
      options.hourly_backup = BackupThread::None;
      options.fixed_now_ms = ZonedMs(kNow + day * kDayMs);
      std::ostringstream quiet;
      options.err = &quiet;
      std::vector<std::string> checked_everywhere;
      {
        auto every_row = setup_app(options);
        ASSERT_TRUE(every_row.ok()) << every_row.error_text();
        auto held = (*every_row)->db().lock();
        checked_everywhere = stored_slots(held.conn(), &known);
      }

      std::vector<std::string> before_start;
      {
        auto opened = db::DbState::open(db_path());
        ASSERT_TRUE(opened.ok());
        auto held = (*opened)->lock();
        before_start = stored_slots(held.conn(), &known);
      }
      start(kNow + day * kDayMs);
      {
        auto held = core_->db().lock();
        EXPECT_EQ(stored_slots(held.conn(), &known), checked_everywhere) << step;
        // A start on the day of the one before finds every row in order.
        if (same_day_start) {
          EXPECT_EQ(stored_slots(held.conn(), &known), before_start) << step;
        }
      }
      const std::string first_read = call("get_timeline", "{}");
      ASSERT_NO_FATAL_FAILURE(expect_fresh_relay_gives(first_read, kAdmin, step));
    }
  }
}

}  // namespace
}  // namespace tidemarrow
