// The layout cases the page's mirror is checked against too
// (web/src/timeline/layout/cases/layoutCases.test.ts): each case lays one row
// by the engine and compares what comes out, so that the two cannot drift
// apart. The adapters below turn a case's wire records and action into the
// engine's arguments; they hold no layout rule of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/read.hh"
#include "base/time_text.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/fitting.hh"
#include "timeline/math/offline/offline_edges.hh"
#include "timeline/math/offline/offline_middle_move.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/pass/scheduling_pass_holes.hh"
#include "timeline/math/slots/drop_placement.hh"
#include "timeline/math/slots/resize.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow {
namespace {

using Json = nlohmann::json;

// The path is fixed at compile time, from the test data folder up two levels and into the web
// sources. A file that can't be opened records a failure and comes back as an empty object, so the
// caller finds no cases and stops there.
Json case_file(const std::string& name) {
  std::ifstream in(TIDEMARROW_TEST_DATA "/../../web/src/timeline/layout/cases/" + name + ".json");
  EXPECT_TRUE(in.good()) << name << ".json not found";
  return in.good() ? Json::parse(in) : Json::object();
}

// An unreadable time records a failure and goes on as instant 0, so the cases after it still run.
// The value must be a JSON string; a number makes get throw.
ZonedMs zoned(const Json& text) {
  const std::optional<ZonedMs> t = read_zoned_text(text.get<std::string>());
  EXPECT_TRUE(t.has_value()) << "not a time: " << text;
  return t.value_or(ZonedMs(0));
}

// Each entry is a two-element list, start then end.
std::vector<Span> spans(const Json& list) {
  std::vector<Span> out;
  for (const Json& pair : list) out.push_back({zoned(pair[0]), zoned(pair[1])});
  return out;
}

// Builds a calendar from the few keys a case names. What it leaves out takes the value given here:
// zone Europe/Madrid, no work on weekends, no holidays, no people.
std::shared_ptr<const TeamCalendar> calendar_of(const Json& c) {
  TeamCalendar::Builder b;
  EXPECT_TRUE(b.set_app_zone(c.value("zone", "Europe/Madrid")).ok());
  b.set_work_weekends(c.value("workWeekends", false));
  if (c.contains("holidays")) {
    Result<TeamHolidays> holidays = json::read_argument<TeamHolidays>(c["holidays"]);
    EXPECT_TRUE(holidays.ok()) << holidays.error_text();
    if (holidays.ok()) b.set_team_holidays(*holidays);
  }
  for (const Json& p : c.value("people", Json::array())) {
    const std::string id = p["id"];
    b.set_person_zone(id, p.value("timeZone", ""));
    // An anchor is a pair of raw integers, milliseconds for both the instant and the duration,
    // unlike the other times of a case, which are text and go through zoned.
    std::vector<DayAnchor> anchors;
    for (const Json& a : p.value("dayAnchors", Json::array())) {
      anchors.push_back({ZonedMs(a[0].get<std::int64_t>()), Duration(a[1].get<std::int64_t>())});
    }
    b.set_day_anchors(id, std::move(anchors));
  }
  return b.build();
}

// A case record completed by the file's defaults, read as the wire's slot;
// durationMs is the span's length unless given.
Slot slot_of(const Json& defaults, const Json& record) {
  // Later layers win: these two computed values, then the file's defaults, then the record. A
  // record from 09:00 to 10:30 gets durationMs 5400000 unless the defaults or the record name
  // another. The id, startAt and endAt must stand in the record itself, since they are read before
  // the defaults are merged in.
  Json full = {{"title", record["id"]},
               {"durationMs", (zoned(record["endAt"]) - zoned(record["startAt"])).ms()}};
  full.update(defaults);
  full.update(record);
  Result<Slot> s = json::read_argument<Slot>(full);
  EXPECT_TRUE(s.ok()) << s.error_text() << " in " << record;
  return s.ok() ? *s : Slot{};
}

// The records in (start, id) order, each cut down to the keys the
// expectation names.
Json shown(std::vector<Slot> row, const Json& expected) {
  // Sorting first makes the comparison independent of the order in which the engine returns the
  // slots. The expected rows must be listed in this same order, because they are paired by
  // position below.
  std::sort(row.begin(), row.end(), [](const Slot& a, const Slot& b) {
    return a.start_at != b.start_at ? a.start_at < b.start_at : a.id < b.id;
  });
  Json out = Json::array();
  for (std::size_t i = 0; i < row.size(); ++i) {
    std::string text;
    write_json(text, row[i]);
    const Json record = Json::parse(text);
    // A slot beyond the expected ones is still shown, by id, start and end. If a case expects two
    // slots and the engine gives three, the third appears in the answer and the comparison fails.
    const Json keys = i < expected.size() ? expected[i] : Json{{"id", 0}, {"startAt", 0}, {"endAt", 0}};
    Json picked = Json::object();
    // A key the expectation names but the written slot lacks comes out as null, not left out.
    for (const auto& [key, _] : keys.items()) picked[key] = record.value(key, Json());
    out.push_back(picked);
  }
  return out;
}

// Starting from an explicit array makes an empty list print as [] and not as null.
Json pieces_text(const std::vector<Span>& pieces) {
  Json out = Json::array();
  for (const Span& p : pieces) out.push_back({time_text(p.start), time_text(p.end)});
  return out;
}

// What the engine answers, in the shape of the case's `expected`.
Json answer(const Json& file, const Json& c) {
  // The pointer owns the calendar and must outlive the reference taken from it on the next line.
  const std::shared_ptr<const TeamCalendar> cal_ptr = calendar_of(c.value("calendar", Json::object()));
  const TeamCalendar& cal = *cal_ptr;
  OpenHoles holes(c.value("calendar", Json::object()).value("openHoles", std::vector<std::string>{}));
  std::vector<Slot> row;
  for (const Json& r : c.value("row", Json::array())) row.push_back(slot_of(file["slotDefaults"], r));
  const Json& a = c["action"];
  // The expected row is used only to choose which keys to show; the values shown come from the
  // engine.
  const Json expected_row = c["expected"].value("row", Json::array());
  const auto row_out = [&](std::vector<Slot> out) { return Json{{"row", shown(std::move(out), expected_row)}}; };
  const std::string kind = a["kind"];

  if (kind == "fit") {
    // Any text other than "ignore" means that days off are respected.
    const DaysOff days_off = a["daysOff"] == "ignore" ? DaysOff::Ignore : DaysOff::Respect;
    return {{"pieces", pieces_text(fit_in_working_time(cal, a["person"].get<std::string>(), zoned(a["start"]),
                                                       Duration(a["length"].get<std::int64_t>()), spans(a["cutting"]),
                                                       spans(a["skipped"]), days_off))}};
  }
  if (kind == "dayWindow") {
    const std::string person = a["person"];
    const DayWindow w = day_window_ms(cal, person, zoned(a["at"]));
    // The day-off question is asked about the day the window reports, not about the instant in the
    // action.
    return {{"window", {{"day", time_text(w.day)}, {"start", time_text(w.start)}, {"nextStart", time_text(w.next_start)}}},
            {"dayOff", is_day_off(cal, person, w.day)}};
  }
  if (kind == "layRow") {
    return row_out(schedule_rows(cal, holes, row, a.value("pinned", std::vector<std::string>{})));
  }
  if (kind == "closeHoles") {
    HoleClosing out = close_open_holes(cal, row, holes);
    Json result = row_out(std::move(out.row));
    result["closed"] = out.closed;
    return result;
  }
  if (kind == "resize") {
    return row_out(resize_slot(cal, holes, row, a["id"].get<std::string>(), Duration(a["length"].get<std::int64_t>()),
                               Duration(a["snap"].get<std::int64_t>())));
  }
  if (kind == "drop") {
    const Slot dropped = slot_of(file["slotDefaults"], a["slot"]);
    // The dropped slot may also be listed in the row. It is taken out by id first, so that the
    // placement doesn't meet the old copy as a neighbour.
    std::erase_if(row, [&](const Slot& s) { return s.id == dropped.id; });
    return row_out(place_dropped_slot(cal, holes, row, dropped, zoned(a["start"]), zoned(a["pointer"])));
  }
  if (kind == "offlineEdge") {
    const OfflineEdge edge = a["edge"] == "right" ? OfflineEdge::Right : OfflineEdge::Left;
    // The planning edge applies only when the case gives a number of minutes. With edgeMinutes 0
    // it applies with 0 minutes; with null or no key it is lifted and the default minutes are
    // merely passed along.
    const bool guarded = a.contains("edgeMinutes") && !a["edgeMinutes"].is_null();
    Result<std::vector<Slot>> out =
        move_offline_edge(cal, holes, row, a["id"].get<std::string>(), edge, zoned(a["at"]), zoned(a["now"]),
                          guarded ? PlanningEdge::Applies : PlanningEdge::Lifted,
                          guarded ? a["edgeMinutes"].get<std::int64_t>() : kDefaultPlanningEdgeMinutes);
    // A refusal is a valid answer: its text is compared with the case's expected error, so the
    // wording is part of what is checked.
    if (!out.ok()) return {{"error", out.error_text()}};
    return row_out(std::move(*out));
  }
  if (kind == "moveLunch") {
    Result<std::vector<Slot>> out =
        move_middle_delta(cal, holes, row, a["id"].get<std::string>(), zoned(a["at"]), zoned(a["now"]));
    if (!out.ok()) return {{"error", out.error_text()}};
    return row_out(std::move(*out));
  }
  // A misspelt kind fails by name here, and the null returned lets the remaining cases run.
  ADD_FAILURE() << "unknown action " << kind;
  return Json();
}

// The parameter is the name of a case file without its folder and extension.
class LayoutCases : public ::testing::TestWithParam<const char*> {};

TEST_P(LayoutCases, EveryCaseGivesWhatThePageGives) {
  const Json file = case_file(GetParam());
  // Without this check a missing or empty file would pass, as the loop would have nothing to
  // compare.
  ASSERT_FALSE(file.value("cases", Json::array()).empty());
  for (const Json& c : file["cases"]) {
    // Comparing the printed text ignores the order of keys within an object, since the library
    // keeps them sorted, but not the order within a list. Numbers must print alike too: 1 and 1.0
    // differ.
    EXPECT_EQ(answer(file, c).dump(), c["expected"].dump()) << c["name"].get<std::string>();
  }
}

// A new case file runs only once its name is added here.
INSTANTIATE_TEST_SUITE_P(Kinds, LayoutCases,
                         ::testing::Values("days", "placement", "pieces", "holes", "offline-edges", "resizes", "drops"));

}  // namespace
}  // namespace tidemarrow
