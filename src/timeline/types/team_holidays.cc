/*
 * Converts the team holidays between their record and JSON text. The reader and writer must agree
 * on the form of a range, a bare array of four numbers, since what `serialize_team_holidays`
 * writes is what `deserialize_team_holidays` takes.
 */
#include "timeline/types/team_holidays.hh"

#include "base/json/read.hh"
#include "base/json/write.hh"

namespace tidemarrow {

Status read_into(const json::Source& src, const json::Value& v, HolidayRange& out) {
  std::uint32_t parts[4] = {0, 0, 0, 0};
  // A failed read returns here, before `out` is assigned, so the caller's range stays as it was.
  TRY(json::read_u32_tuple(src, v, parts, 4));
  // Order carries the meaning: [12,24,1,6] runs from month 12, day 24 to month 1, day 6.
  out = HolidayRange{parts[0], parts[1], parts[2], parts[3]};
  return {};
}

Status read_into(const json::Source& src, const json::Value& v, TeamHolidays& out) {
  json::RecordReader r(src, v, "TeamHolidays");
  // All three fields are required, even where the mode makes no use of the others.
  r.required("mode", out.mode).required("ranges", out.ranges).required("workers", out.workers);
  return r.finish();
}

void write_json(std::string& out, const TeamHolidays& h) {
  json::ObjectWriter w(out);
  w.text("mode", h.mode)
      .value("ranges",
             [&](std::string& o) {
               json::append_array(o, h.ranges, [](std::string& a, const HolidayRange& r) {
                 a += '[';
                 json::append_count(a, r.from_month);
                 a += ',';
                 json::append_count(a, r.from_day);
                 a += ',';
                 json::append_count(a, r.to_month);
                 a += ',';
                 json::append_count(a, r.to_day);
                 a += ']';
               });
             })
      .value("workers", [&](std::string& o) { json::append_string_array(o, h.workers); })
      .close();
}

std::string serialize_team_holidays(const TeamHolidays& h) {
  std::string out;
  write_json(out, h);
  return out;
}

Result<TeamHolidays> deserialize_team_holidays(std::string_view text) {
  return json::read_text<TeamHolidays>(text);
}

}  // namespace tidemarrow
