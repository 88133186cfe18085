#pragma once
// A person's own time zone and day-start history: the merge of a new day
// start into the history, the refusals, and the re-plan of the person's
// daily Offline slots that follows a change. Who may change them the
// command's rights decide from the stored roles before the operation runs.
//
// Each operation stores the column and its re-plan as one transaction; the
// re-plan works by the calendar the stored column makes, and a failing step
// leaves the file, and so the calendar, as they were. Checks
// that need no database come before the DbState lock; once it is held
// every failure is logged with the tag "db" before it is returned.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "ops/offline/offline_relay.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// What the rights decided of the change asked for: allowed, refused ("Only
// the team lead or the general admin can change a time zone"), or asked by
// a person who is not stored ("Unknown person").
enum class ZoneChange { Allowed, NotAllowed, UnknownPerson };

// "HH:MM" of a day-start offset.
std::string day_start_text(Duration offset_ms);

// The history after a new day start from `from_ms` (a midnight): every entry
// from that day on is dropped; the new one is added unless it equals the
// offset then in force. `history` is sorted.
std::vector<DayAnchor> merge_day_start(const std::vector<DayAnchor>& history, ZonedMs from_ms,
                                       Duration offset_ms);

// The trimmed zone ("" = the app time zone) for the person. The Offline
// slots are re-planned only for a person with day starts.
Result<TimelineSnapshot> db_set_assignee_time_zone(DbState& state, std::string_view person_id, std::string_view zone,
                                                   ZoneChange change, const OfflineRelay& replan,
                                                   SnapshotViewer viewer, const Clocks& clocks);

// From the day of `from_day_ms` (today or later) the person's day starts
// `offset_ms` after midnight (a quarter hour). A working day that has begun,
// or whose new start has passed, cannot change.
Result<TimelineSnapshot> db_set_assignee_day_start(DbState& state, std::string_view person_id, ZonedMs from_day_ms,
                                                   Duration offset_ms, ZoneChange change,
                                                   const OfflineRelay& replan,
                                                   SnapshotViewer viewer, const Clocks& clocks);

}  // namespace tidemarrow::db
