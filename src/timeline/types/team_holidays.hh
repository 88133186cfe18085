#pragma once
// The one holiday setting shared by the whole team.

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/value.hh"
#include "base/result.hh"

namespace tidemarrow {

// A yearly range of days, both ends included; an end before the start wraps
// over the new year.
struct HolidayRange {
  std::uint32_t from_month = 0;
  std::uint32_t from_day = 0;
  std::uint32_t to_month = 0;
  std::uint32_t to_day = 0;
  bool operator==(const HolidayRange&) const = default;
};

struct TeamHolidays {
  std::string mode;  // "none", "some" or "everyone"; empty when nothing is stored
  std::vector<HolidayRange> ranges;
  std::vector<std::string> workers;  // who works on the holidays when mode is "some"
  bool operator==(const TeamHolidays&) const = default;
};

Status read_into(const json::Source& src, const json::Value& v, HolidayRange& out);
Status read_into(const json::Source& src, const json::Value& v, TeamHolidays& out);
void write_json(std::string& out, const TeamHolidays& h);
std::string serialize_team_holidays(const TeamHolidays& h);
// The stored text under the meta key "team_holidays".
Result<TeamHolidays> deserialize_team_holidays(std::string_view text);

}  // namespace tidemarrow
