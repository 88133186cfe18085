/*
 * Builds the team calendar from stored settings, people's rows and a one-row temporary table, and
 * sets up triggers that report when one of these changes. derive_calendar_from_store() must come
 * first: it attaches the source and creates the table that choose_skip_holidays() writes and
 * derive() reads. The triggers on the stored tables are made apart from that, in watch(). Reading
 * is lenient, with a default for each setting that fails, while setting up stops at the first
 * error.
 */
#include "store/calendar_inputs.hh"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/schema/schema_columns.hh"
#include "store/snapshot_tables.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {
namespace {

// The primary key and the check on it together allow at most one row. No row is put in here, which
// reads as not skipping.
constexpr std::string_view kCreateChoices =
    "CREATE TEMP TABLE IF NOT EXISTS calendar_choices (\n"
    "  one INTEGER PRIMARY KEY CHECK (one = 1), skip_holidays INTEGER NOT NULL)";
constexpr std::string_view kReadSkipHolidays = "SELECT skip_holidays FROM temp.calendar_choices";
constexpr std::string_view kWriteSkipHolidays = "INSERT OR REPLACE INTO temp.calendar_choices VALUES (1, ?1)";
// add_people() reads these columns by position, so their order must match there.
constexpr std::string_view kReadPeople = "SELECT id, day_anchors, time_zone FROM assignees";

// The `meta` keys the calendar is made of, as an SQL list of texts.
std::string calendar_keys() {
  // Spelled out as text because a trigger's SQL cannot hold bound parameters. The keys go in
  // unescaped, so none may contain a quote.
  std::string list = "(";
  for (const std::string_view key : {meta_key::kTimeZone, meta_key::kTeamHolidays, meta_key::kWorkWeekends}) {
    if (list.size() > 1) list += ", ";
    list += '\'';
    list += key;
    list += '\'';
  }
  list += ')';
  return list;
}

// The event and table are views and must point at text that outlives the trigger, as the literals
// below do.
struct Trigger {
  std::string name;
  std::string_view event;
  std::string_view table;
  // Empty: every row the event touches.
  std::string when;
};

// With an empty condition the WHEN part is left out. The trigger is temporary: it watches tables
// of the main database but lasts only as long as the connection and is not saved in the file.
std::string trigger_sql(const Trigger& t) {
  std::string sql = "CREATE TEMP TRIGGER IF NOT EXISTS " + t.name + " AFTER ";
  sql += t.event;
  sql += " ON ";
  sql += t.table;
  if (!t.when.empty()) sql += " WHEN " + t.when;
  sql += " BEGIN SELECT ";
  sql += kCalendarInputWritten;
  sql += "(); END";
  return sql;
}

// A person's row counts once written whole (added or removed); an update
// only when it changes the id, the zone or the day starts.
std::vector<Trigger> triggers_on_stored_inputs() {
  const std::string keys = calendar_keys();
  // A meta update tests the old and the new key, since it can rename a row into or out of the
  // list. IS NOT also sees changes from or to NULL, where <> would give NULL and the trigger would
  // not fire.
  return {
      {"calendar_meta_insert", "INSERT", "main.meta", "NEW.key IN " + keys},
      {"calendar_meta_update", "UPDATE", "main.meta", "OLD.key IN " + keys + " OR NEW.key IN " + keys},
      {"calendar_meta_delete", "DELETE", "main.meta", "OLD.key IN " + keys},
      {"calendar_people_insert", "INSERT", "main.assignees", ""},
      {"calendar_people_update", "UPDATE", "main.assignees",
       "OLD.id IS NOT NEW.id OR OLD.time_zone IS NOT NEW.time_zone OR OLD.day_anchors IS NOT NEW.day_anchors"},
      {"calendar_people_delete", "DELETE", "main.assignees", ""},
  };
}

// A repeated choice replaces the row, and SQLite fires delete triggers for that only with
// recursive triggers on; the insert trigger reports it either way.
std::vector<Trigger> triggers_on_choices() {
  return {
      {"calendar_choices_insert", "INSERT", "temp.calendar_choices", ""},
      {"calendar_choices_update", "UPDATE", "temp.calendar_choices", ""},
      {"calendar_choices_delete", "DELETE", "temp.calendar_choices", ""},
  };
}

bool all_columns_exist(Connection& conn, std::string_view table, std::initializer_list<std::string_view> columns) {
  for (const std::string_view column : columns) {
    const Result<bool> found = column_exists(conn, table, column);
    // A lookup that fails counts as a missing column.
    if (!found.ok() || !*found) return false;
  }
  return true;
}

TeamHolidays stored_team_holidays(Connection& conn) {
  auto stored = read_meta_value(conn, meta_key::kTeamHolidays);
  if (!stored.ok() || !stored->has_value()) return TeamHolidays{};
  auto read = deserialize_team_holidays(**stored);
  return read.ok() ? std::move(read).value() : TeamHolidays{};
}

std::string stored_time_zone(Connection& conn) {
  auto stored = read_meta_value(conn, meta_key::kTimeZone);
  if (!stored.ok() || !stored->has_value()) return std::string(meta_key::kDefaultTimeZone);
  return std::move(**stored);
}

bool chosen_skip_holidays(Connection& conn) {
  const auto chosen = conn.query_optional(kReadSkipHolidays, [](const Statement& row) { return row.integer(0); });
  // A failed query, an empty table and a stored 0 all mean that holidays are not skipped.
  return chosen.ok() && chosen->has_value() && **chosen != 0;
}

void add_people(Connection& conn, TeamCalendar::Builder& cal) {
  auto stmt = conn.prepare_cached(kReadPeople);
  if (!stmt.ok()) return;
  for (;;) {
    auto has_row = stmt->step();
    // An error ends the loop just as the last row does, and the people read so far stay in.
    if (!has_row.ok() || !*has_row) break;
    auto id = stmt->text(0);
    auto anchors = stmt->text(1);
    auto zone = stmt->text(2);
    // One unreadable column leaves out the whole person, not just that value.
    if (!id.ok() || !anchors.ok() || !zone.ok()) continue;
    cal.set_day_anchors(*id, parse_day_anchors(*anchors));
    cal.set_person_zone(*id, *zone);
  }
}

class StoredCalendarInputs final : public CalendarSource {
 public:
  std::shared_ptr<const TeamCalendar> derive(Connection& conn) const override {
    TeamCalendar::Builder cal;
    cal.set_skip_holidays(chosen_skip_holidays(conn));
    cal.set_team_holidays(stored_team_holidays(conn));
    const auto weekends = read_meta_switch(conn, meta_key::kWorkWeekends);
    cal.set_work_weekends(weekends.ok() && *weekends);
    // A stored name that the builder refuses is replaced by the default zone.
    if (!cal.set_app_zone(stored_time_zone(conn)).ok()) (void)cal.set_app_zone(meta_key::kDefaultTimeZone);
    add_people(conn, cal);
    return cal.build();
  }

  bool watch(Connection& conn) const override {
    // Checked first because SQLite does not resolve a trigger's column names when creating it; a
    // missing column would make later writes to the table fail instead.
    if (!all_columns_exist(conn, "meta", {"key", "value"}) ||
        !all_columns_exist(conn, "assignees", {"id", "time_zone", "day_anchors"})) {
      return false;
    }
    for (const Trigger& t : triggers_on_stored_inputs()) {
      if (!conn.execute_batch(trigger_sql(t)).ok()) return false;
    }
    return true;
  }
};

}  // namespace

Status derive_calendar_from_store(Connection& conn) {
  TRY(conn.derive_calendar_from(std::make_unique<StoredCalendarInputs>()));
  TRY(conn.execute_batch(kCreateChoices));
  // The table has to exist before triggers can be put on it.
  for (const Trigger& t : triggers_on_choices()) TRY(conn.execute_batch(trigger_sql(t)));
  return {};
}

Status choose_skip_holidays(Connection& conn, bool skip) {
  return conn.execute(kWriteSkipHolidays, static_cast<std::int64_t>(skip ? 1 : 0));
}

}  // namespace tidemarrow::db
