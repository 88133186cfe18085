#pragma once
// What an Offline slot is, once for the whole engine: a slot whose `delta`
// names its day part, made from nothing with the title "Offline" and status
// blocked, and the forms of the ids the engine gives new Offline pieces
// ("delta-" + row id + ...). Also the time-of-day windows of a Delta
// template, laid out over a range of days.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/math/orderings/orderings_day_parts.hh"
#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

inline constexpr std::string_view kOfflineTitle = "Offline";
inline constexpr std::string_view kOfflineIdPrefix = "delta-";

// One time-of-day window of a Delta template: `offset_ms` after a zoned
// midnight (it may pass the next midnight) for `length_ms`.
struct OfflineWindow {
  Duration offset_ms;
  Duration length_ms;
  bool operator==(const OfflineWindow&) const = default;
};
using OfflineTemplate = std::vector<OfflineWindow>;

// By offset, then length; stable.
void sort_offline_windows(OfflineTemplate& windows);

// "delta-<row id>-<ms>", with "x" appended while the text is in `used`; the
// id is added to `used`. Serves pieces cut at a day start, pieces completed
// from a template and parts split off at an instant.
std::string unique_offline_piece_id(std::string_view row_id, ZonedMs at, IdSet& used);
// "x" appended to `id` while it is in `used`; the result is added to `used`.
std::string make_id_unique(std::string id, IdSet& used);
// "delta-<row id>-<day start ms>-<kind>": a day part the day re-layout makes.
std::string offline_part_id(std::string_view row_id, ZonedMs day_start, std::string_view kind);
// offline_part_id, with "x" appended while a slot of `row` holds it: a part
// made for a day can meet one made for it before that now lies elsewhere in
// the day (a weekend or zone change moves the day's edges), and two slots
// of one id would be saved as one.
std::string unused_offline_part_id(const std::vector<Slot>& row, ZonedMs day_start, std::string_view kind,
                                   std::string_view row_id);

// Copies `like` (person, row, sort order) into a fresh Offline slot: title
// "Offline", status blocked, no description, no Asana marks, no deadline, not
// part of a task, unlocked, `delta` = kind. Times are not set.
Slot fresh_offline_slot(const Slot& like, std::string id, std::string_view kind);

// Sets every Offline slot's kind from where it lies in its person's day.
inline std::vector<Slot> set_offline_kinds(const TeamCalendar& cal, std::vector<Slot> slots) {
  return label_day_parts(cal, std::move(slots));
}

// Slots the engine treats as obstacles; helpers shared by the Offline code.
// The spans, in list order, of the fixed slots whose id is not in `ids`.
std::vector<Span> fixed_spans_except(const std::vector<Slot>& slots, const IdSet& ids);
// The slots whose id is not in `ids`, in order.
std::vector<Slot> slots_except_ids(std::vector<Slot> slots, const IdSet& ids);

// The template windows laid out on every day from the day before `from`
// up to `to`, clipped to [from, to), sorted and joined where one day's
// window runs into the next day's (touching windows of one day stay apart).
std::vector<Span> expand_daily_windows(const OfflineTemplate& windows, ZonedMs from, ZonedMs to);

}  // namespace tidemarrow
