#pragma once
// The name of an Offline slot's day part follows from where it lies in the
// person's working day, never from what was stored: a part that starts at
// the day start is the morning part, one that ends at the next day start the
// evening part, anything else a middle ("lunch") part.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

inline constexpr std::string_view kMorningPart = "morning";
inline constexpr std::string_view kLunchPart = "lunch";
inline constexpr std::string_view kEveningPart = "evening";

// The working day of a person that holds an instant.
using DayWindowLookup = std::function<DayWindow(std::string_view person_id, ZonedMs t)>;

// The part name of an Offline slot starting at `start` for `length`
// (already at least one quantum) in the given working day. The morning test
// wins: a part spanning the whole day is the morning part.
std::string_view day_part_name(ZonedMs start, Duration length, const DayWindow& day);

// Every Offline slot (non-empty `delta`) gets the name of its part in
// `delta`; other slots and other fields pass unchanged, by the calendar's
// own day windows.
std::vector<Slot> label_day_parts(const TeamCalendar& cal, std::vector<Slot> slots);
// The same for one slot, in place: for a caller that holds the slots it
// shows and need not copy them to label them.
void label_day_part(const TeamCalendar& cal, Slot& slot);
// The same by the given lookup (tests give a fixed one).
std::vector<Slot> label_day_parts(std::vector<Slot> slots, const DayWindowLookup& day_window);

}  // namespace tidemarrow
