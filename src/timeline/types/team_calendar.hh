#pragma once
// The team calendar: everything the engine's working-day rules depend on
// besides the slots themselves — the app time zone, each person's zone and
// day-start history, the team holidays, and whether weekends are worked and
// US holidays skipped. A value: immutable once built and shared as
// `std::shared_ptr<const TeamCalendar>`; a change builds a new one.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/team_holidays.hh"
#include "timeline/types/zone.hh"

namespace tidemarrow {

// The app zone of a calendar in which none has been set.
inline constexpr std::string_view kDefaultAppTimeZone = "Europe/Madrid";

class TeamCalendar {
 public:
  class Builder;

  // No settings: the default app zone ("Europe/Madrid"; plain UTC when even
  // that is missing from the zone database), no personal zones or day
  // starts, no team holidays, weekends off, US holidays worked.
  TeamCalendar();
  // One shared calendar of that kind.
  static std::shared_ptr<const TeamCalendar> defaults();

  const Zone& app_zone() const { return app_zone_; }
  // The person's own zone; nothing when their times are app-zone times.
  std::optional<Zone> person_zone(std::string_view person_id) const;
  // The person's day-start history sorted by effective-from, then offset;
  // nullptr when they have none. No copy: for the hot loops.
  const std::vector<DayAnchor>* day_anchors(std::string_view person_id) const;
  // A copy of the history, empty when none.
  std::vector<DayAnchor> day_anchors_of(std::string_view person_id) const;
  // The stored team holidays; nullptr when unset.
  const TeamHolidays* team_holidays() const { return team_holidays_.get(); }
  // A copy; mode "" with no ranges and no workers when unset.
  TeamHolidays current_team_holidays() const;
  // Saturdays and Sundays are working days.
  bool work_weekends() const { return work_weekends_; }
  // Observed US federal holidays are days off.
  bool skip_holidays() const { return skip_holidays_; }

  // Equal settings: the same zones, histories, holidays and flags.
  bool operator==(const TeamCalendar& other) const;

 private:
  using PersonZones = std::map<std::string, Zone, std::less<>>;
  using PersonAnchors = std::map<std::string, std::shared_ptr<const std::vector<DayAnchor>>, std::less<>>;

  Zone app_zone_;
  PersonZones person_zones_;
  PersonAnchors day_anchors_;
  std::shared_ptr<const TeamHolidays> team_holidays_;
  bool work_weekends_ = false;
  bool skip_holidays_ = false;
};

// Makes a changed copy of a calendar (or a new one), one setting at a time.
class TeamCalendar::Builder {
 public:
  Builder() = default;
  explicit Builder(const TeamCalendar& from) : cal_(from) {}

  // Fails with "Unknown time zone <name>: <zone database text>" and keeps
  // the zone when the name is no zone; the name is not trimmed.
  Status set_app_zone(std::string_view name);
  // Trims the name; an empty name, or one the zone database lacks, removes
  // the person's entry silently (their times are then app-zone times).
  Builder& set_person_zone(std::string_view person_id, std::string_view name);
  // Stores the list sorted by effective-from, then offset; an empty list
  // removes the person's entry.
  Builder& set_day_anchors(std::string_view person_id, std::vector<DayAnchor> anchors);
  // Nothing = no team holidays.
  Builder& set_team_holidays(std::optional<TeamHolidays> holidays);
  Builder& set_work_weekends(bool on);
  Builder& set_skip_holidays(bool on);

  std::shared_ptr<const TeamCalendar> build() const { return std::make_shared<const TeamCalendar>(cal_); }

 private:
  TeamCalendar cal_;
};

}  // namespace tidemarrow
