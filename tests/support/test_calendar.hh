#pragma once
// The team calendar a test lays work out by: the defaults of a fresh
// database (app zone "Europe/Madrid", no personal settings, no holidays,
// weekends off), changed one setting at a time the way the settings
// commands change it — each change builds a new value. It converts to the
// `const TeamCalendar&` the engine takes. Bound to a test database's
// connection, it is that connection's calendar: each change is put in force
// there, on top of whatever the database operations left in force.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "timeline/types/team_calendar.hh"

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
    put(b.build());
    return {};
  }
  void set_person_zone(std::string_view person_id, std::string_view name) {
    put(TeamCalendar::Builder(get()).set_person_zone(person_id, name).build());
  }
  void set_day_anchors(std::string_view person_id, std::vector<DayAnchor> anchors) {
    put(TeamCalendar::Builder(get()).set_day_anchors(person_id, std::move(anchors)).build());
  }
  void set_team_holidays(std::optional<TeamHolidays> holidays) {
    put(TeamCalendar::Builder(get()).set_team_holidays(std::move(holidays)).build());
  }
  void set_work_weekends(bool on) { put(TeamCalendar::Builder(get()).set_work_weekends(on).build()); }
  void set_skip_holidays(bool on) { put(TeamCalendar::Builder(get()).set_skip_holidays(on).build()); }

 private:
  void put(std::shared_ptr<const TeamCalendar> next) {
    if (conn_) {
      conn_->replace_calendar(std::move(next));
    } else {
      cal_ = std::move(next);
    }
  }

  db::Connection* conn_ = nullptr;
  std::shared_ptr<const TeamCalendar> cal_ = TeamCalendar::defaults();
};

}  // namespace tidemarrow::testing
