#pragma once
// A working day's Offline parts: the morning part (day start to the start of
// work), middle parts (breaks, kind "lunch") and the evening part (end of
// work to the next day start). The day's Offline total sets its working
// hours, so the re-layout here moves time from one part to another instead
// of growing one alone.

#include <cstdint>
#include <optional>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow {

struct DayParts {
  std::optional<Slot> morning;
  std::optional<Slot> evening;
  std::vector<Slot> middle;  // by start
  ZonedMs next_start;
};

// The parts of the day starting at `day_start_ms` (a start of the person's
// day window): only Offline slots whose own day window starts exactly there.
// A second slot at the day start (or at the next start) is a middle part.
DayParts day_offline_parts(const TeamCalendar& cal, const std::vector<Slot>& slots, ZonedMs day_start_ms);

enum class DayPartKind { Morning = 0, Middle = 1, Evening = 2 };

// One part as the day re-layout works on it. `anchor` is the day start for
// the morning, the part's own start for a middle part and the next start for
// the evening, which is laid to end there (`end_anchored`).
struct DayPartRef {
  std::optional<Slot> slot;  // none: the part does not exist yet
  ZonedMs anchor;
  DayPartKind kind = DayPartKind::Morning;
  bool end_anchored = false;
};

DayPartRef morning_part_reference(const DayParts& parts, ZonedMs day_start_ms);
DayPartRef evening_part_reference(const DayParts& parts);
DayPartRef middle_part_reference(const Slot& part);

// Whether a shrinking part pulls the working slots after it forward.
enum class RelayAfterShrink { No, Yes };

// Moves `change_ms` from the partner to the target (negative: from the target
// to the partner), as far as both lengths and the free room of the day allow;
// a missing part is made from `template_slot`, a part left without time
// disappears. Then the row is laid out again and the kinds are set.
std::vector<Slot> relay_day_parts(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                  ZonedMs day_start_ms, const DayPartRef& target, const DayPartRef& partner,
                                  Duration change_ms, const Slot& template_slot, RelayAfterShrink relay_after_shrink,
                                  ZonedMs now_ms);

// Work started at `moment_ms`: the morning part is made to end there and the
// evening part gives or takes the difference.
std::vector<Slot> lay_day_offline(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                  ZonedMs day_start_ms, ZonedMs moment_ms);

}  // namespace tidemarrow
