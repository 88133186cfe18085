/*
 * Fills a test database with people, rows, slots and comments, then reads it back as values or
 * short text lines. A test sets up with add_person, add_row and put, runs a command, and looks at
 * what it left through stored, row, count or layout. The inserts and the readers built on
 * must_have turn a failed statement into a std::runtime_error that names the helper. The clocks
 * are fixed for each test, while the error log is one file shared by the whole process.
 */
#include "support/slot_command_fixture.hh"

#include <fstream>
#include <stdexcept>

#include "base/error_log.hh"
#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/slot_queries.hh"
#include "support/temp_dir.hh"
#include "support/test_calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::testing {
namespace {

// This is 07:06:40 UTC on the day before D, 60,800,000 ms short of kDayD, so a stamp from this
// clock cannot be confused with the fixture's "now" of D 10:05.
constexpr std::int64_t kStampMs = 1'894'000'000'000;

const std::filesystem::path& log_folder() {
  // Lives for the whole test process, as the process-wide log does.
  static const TempDir dir;
  return dir.path();
}

std::filesystem::path log_file() {
  // The initializer of this static runs once per process; later calls only derive the path again.
  // Both calls are given the same database path, so the file read by the helpers is the one the
  // log was pointed at.
  static const bool set = [] {
    set_error_log_path(log_folder() / "tidemarrow.db");
    return true;
  }();
  (void)set;
  return error_log_path_for(log_folder() / "tidemarrow.db");
}

std::string two_digits(std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Time of day, then a signed day offset from D that is left out on D itself. D+1 at 09:05 has
// in_day 32,700,000, which gives hour 9, minute 545 % 60 = 5 and the text "09:05+1". For days
// before D, to_string supplies the minus sign.
std::string clock_text(ZonedMs t) {
  const std::int64_t ms = t.ms();
  const std::int64_t in_day = floor_mod(ms, kDayMs);
  std::string text = two_digits(in_day / kHourMs) + ":" + two_digits(in_day / kMinuteMs % 60);
  const std::int64_t day = day_index_of(ms) - day_index_of(kDayD.ms());
  if (day != 0) text += (day > 0 ? "+" : "") + std::to_string(day);
  return text;
}

// Takes the result by value so that its content can be moved out to the caller. An error becomes
// an exception, which GoogleTest reports as a failure of the running test.
template <class T>
T must_have(Result<T> r, std::string_view what) {
  if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + r.error_text());
  return std::move(r).value();
}

}  // namespace

std::string text_d(int hh, int mm, int days) { return time_text(at_d(hh, mm, days)); }

Slot slot_at(std::string id, ZonedMs start, Duration length, SlotStatus status) {
  Slot s;
  s.id = std::move(id);
  s.assignee_id = "P";
  s.row_id = "row-P";
  s.status = status;
  s.title = "Task " + s.id;
  return place_slot(s, start, length);
}

Slot locked_at(std::string id, ZonedMs start, Duration length) {
  Slot s = slot_at(std::move(id), start, length);
  s.locked = true;
  return s;
}

Slot piece(Slot s, std::string task_id) {
  s.part_of = std::move(task_id);
  return s;
}

// Counts the lines of all tests run so far in this process, so a test compares the number before
// and after its command. A log file that does not exist yet gives 0.
std::size_t error_log_lines() {
  std::ifstream in(log_file());
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

std::string last_error_log_line() {
  std::ifstream in(log_file());
  std::string last;
  for (std::string line; std::getline(in, line);) last = line;
  return last;
}

// The end is start plus duration, so a two-hour slot from 23:00 on D reads "23:00-01:00+1" before
// its id and status.
std::string brief(const Slot& s) {
  const ZonedMs start = s.start_at;
  return clock_text(start) + "-" + clock_text(start + s.duration_ms) + " " + s.id + " " +
         std::string(status_name(s.status));
}

// The log path is set before a test can run a command that reports an error. The members are
// already built when this body runs, so "P" can be inserted here, with sort order 0 below the
// default 1 of people added later.
SlotCommandTest::SlotCommandTest() {
  (void)log_file();
  clocks_.utc = [] { return UtcMs(kStampMs); };
  clocks_.app_now = [] { return at_d(10, 5); };
  add_person("P", "", false, false, 0);
}

SlotCommandTest::~SlotCommandTest() = default;

void SlotCommandTest::add_person(std::string_view id, std::string_view team, bool admin, bool general_admin,
                                 std::int64_t sort_order) {
  {
    // The inner block ends this hold before add_row takes the lock for itself. The id doubles as
    // the name, since ?1 is bound to both columns.
    auto held = state().lock();
    auto done = held.conn().execute(
        "INSERT INTO assignees (id, name, avatar_color, sort_order, team_id, admin, general_admin) "
        "VALUES (?1, ?1, '#336699', ?2, ?3, ?4, ?5)",
        id, sort_order, team, admin ? 1 : 0, general_admin ? 1 : 0);
    if (!done.ok()) throw std::runtime_error("add person: " + done.error_text());
  }
  add_row("row-" + std::string(id), id, 0);
}

void SlotCommandTest::add_row(std::string_view row_id, std::string_view person_id, std::int64_t sort_order) {
  auto held = state().lock();
  auto done = held.conn().execute("INSERT INTO person_rows (id, assignee_id, sort_order) VALUES (?1, ?2, ?3)", row_id,
                                  person_id, sort_order);
  if (!done.ok()) throw std::runtime_error("add row: " + done.error_text());
}

void SlotCommandTest::put(const Slot& s) {
  auto held = state().lock();
  auto done = db::insert_slot(held.conn(), s, s.row_id);
  if (!done.ok()) throw std::runtime_error("put " + s.id + ": " + done.error_text());
}

void SlotCommandTest::put_all(const std::vector<Slot>& slots) {
  // The lock is taken anew for each slot. When one insert throws, the slots before it stay stored.
  for (const Slot& s : slots) put(s);
}

void SlotCommandTest::add_comment(std::string_view id, std::string_view slot_id) {
  auto held = state().lock();
  auto done = held.conn().execute(
      "INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES (?1, ?2, 'P', 'note', "
      "'2030-01-01T00:00:00.000Z')",
      id, slot_id);
  if (!done.ok()) throw std::runtime_error("add comment: " + done.error_text());
}

void SlotCommandTest::sql(std::string_view statement) {
  auto held = state().lock();
  must(held.conn(), statement);
}

std::optional<Slot> SlotCommandTest::stored(std::string_view id) {
  auto held = state().lock();
  auto found = db::slot_by_id(held.conn(), id);
  // A lookup error becomes an empty optional instead of an exception, unlike in the readers that
  // use must_have, so an empty result does not tell why no slot came back.
  if (!found.ok()) return std::nullopt;
  return std::move(found).value();
}

std::vector<Slot> SlotCommandTest::row(std::string_view row_id) {
  auto held = state().lock();
  return must_have(db::slots_of_row(held.conn(), row_id), "row");
}

std::optional<std::string> SlotCommandTest::comment_slot(std::string_view comment_id) {
  auto held = state().lock();
  // An id without a comment gives an empty optional; only a failed query throws.
  return must_have(held.conn().query_optional("SELECT slot_id FROM comments WHERE id = ?1",
                                              [](const db::Statement& r) { return r.text(0); }, comment_id),
                   "comment");
}

std::int64_t SlotCommandTest::count(std::string_view query) {
  auto held = state().lock();
  // Reads column 0 of the row, so the query can select any single integer, not just COUNT(*).
  return must_have(held.conn().query_one(query, [](const db::Statement& r) { return r.integer(0); }), "count");
}

std::int64_t SlotCommandTest::integer(std::string_view query, std::string_view arg) {
  auto held = state().lock();
  return must_have(held.conn().query_one(query, [](const db::Statement& r) { return r.integer(0); }, arg),
                   "integer");
}

std::string SlotCommandTest::text(std::string_view query, std::string_view arg) {
  auto held = state().lock();
  return must_have(held.conn().query_one(query, [](const db::Statement& r) { return r.text(0); }, arg), "text");
}

std::optional<std::string> SlotCommandTest::updated_at() {
  auto held = state().lock();
  return must_have(db::read_meta_value(held.conn(), "updated_at"), "updated_at");
}

std::vector<std::string> SlotCommandTest::layout(std::string_view row_id) {
  std::vector<std::string> lines;
  // row() has already released the lock when the lines are built.
  for (const Slot& s : row(row_id)) lines.push_back(brief(s));
  return lines;
}

}  // namespace tidemarrow::testing
