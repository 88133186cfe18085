#pragma once
// The team calendar a test lays work out by: the defaults of a fresh
// database (app zone "Europe/Madrid", no personal settings, no holidays,
// weekends off), changed one setting at a time — each change builds a new
// value. It converts to the `const TeamCalendar&` the engine takes. Bound to
// a test database's connection, it is that connection's calendar, derived
// from what the file stores: each change is written where the program keeps
// the setting (`meta`, the person's row, the connection's skip-holidays
// choice), as a hand-edit, without the re-lay a command would run.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/calendar_inputs.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/sql/connection.hh"
#include "timeline/types/team_calendar.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::testing {

class TestCalendar {
 public:
  TestCalendar() = default;
  explicit TestCalendar(db::Connection& conn) : conn_(&conn) {}

  operator const TeamCalendar&() const { return get(); }  // NOLINT: the engine's argument
  const TeamCalendar& get() const { return conn_ ? conn_->calendar() : *cal_; }

  Status set_app_zone(std::string_view name) {
    TeamCalendar::Builder b(get());
    TRY(b.set_app_zone(name));
    if (conn_) return db::write_meta_value(*conn_, db::meta_key::kTimeZone, name);
    cal_ = b.build();
    return {};
  }
  void set_person_zone(std::string_view person_id, std::string_view name) {
    if (conn_) return store_person_column("time_zone", person_id, name);
    cal_ = TeamCalendar::Builder(get()).set_person_zone(person_id, name).build();
  }
  void set_day_anchors(std::string_view person_id, std::vector<DayAnchor> anchors) {
    if (conn_) return store_person_column("day_anchors", person_id, anchors_text(anchors));
    cal_ = TeamCalendar::Builder(get()).set_day_anchors(person_id, std::move(anchors)).build();
  }
  void set_team_holidays(std::optional<TeamHolidays> holidays) {
    if (conn_) {
      must(holidays ? db::write_meta_value(*conn_, db::meta_key::kTeamHolidays, serialize_team_holidays(*holidays))
                    : db::delete_meta_key(*conn_, db::meta_key::kTeamHolidays));
      return;
    }
    cal_ = TeamCalendar::Builder(get()).set_team_holidays(std::move(holidays)).build();
  }
  void set_work_weekends(bool on) {
    if (conn_) return must(db::write_meta_switch(*conn_, db::meta_key::kWorkWeekends, on));
    cal_ = TeamCalendar::Builder(get()).set_work_weekends(on).build();
  }
  void set_skip_holidays(bool on) {
    if (conn_) return must(db::choose_skip_holidays(*conn_, on));
    cal_ = TeamCalendar::Builder(get()).set_skip_holidays(on).build();
  }

 private:
  static void must(const Status& done) {
    if (!done.ok()) throw std::runtime_error("cannot change the test calendar: " + done.error_text());
  }
  static std::string anchors_text(const std::vector<DayAnchor>& anchors) {
    std::string text = "[";
    for (const DayAnchor& a : anchors) {
      if (text.size() > 1) text += ',';
      text += '[' + std::to_string(a.from_ms.ms()) + ',' + std::to_string(a.offset_ms.ms()) + ']';
    }
    return text + ']';
  }
  // The column names are this file's own constants.
  void store_person_column(std::string_view column, std::string_view person_id, std::string_view value) {
    auto found = conn_->query_optional(
        "SELECT 1 FROM assignees WHERE id = ?1", [](const db::Statement& row) { return row.integer(0); }, person_id);
    must(found.ok() ? Status() : Status(found.error()));
    if (!*found) throw std::runtime_error("the test calendar's person " + std::string(person_id) + " is not stored");
    must(conn_->execute("UPDATE assignees SET " + std::string(column) + " = ?1 WHERE id = ?2", value, person_id));
  }

  db::Connection* conn_ = nullptr;
  std::shared_ptr<const TeamCalendar> cal_ = TeamCalendar::defaults();
};

}  // namespace tidemarrow::testing
