#pragma once
// The process-wide values every calendar and scheduling function consults:
// the app time zone, each person's zone and day-start history, the team
// holidays, and the work-weekends and skip-holidays flags. Each value has its
// own reader-writer lock, held only for one read or one write and never
// together with another; readers get a copy and compute without the lock.
// The two flags are plain atomics: a reader may see the old or the new value
// while another thread changes them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow {

// Readers use this zone while no app zone has been set.
inline constexpr std::string_view kDefaultAppTimeZone = "Europe/Madrid";
// When set to an integer, app_now_ms returns it: a fixed clock (zoned ms) for
// tests. Unset in normal use.
inline constexpr const char* kNowOverrideEnv = "TIDEMARROW_NOW_MS";

// --- App time zone ---
// Fails with "Unknown time zone <name>: <zone database text>" and keeps the
// stored zone when the name is no zone; the name is not trimmed.
Status set_app_time_zone(std::string_view name);
// The stored zone; "Europe/Madrid" when none is set; plain UTC when even that
// is missing from the zone database.
Zone app_time_zone();
// The current moment as zoned milliseconds of the app zone (or the
// TIDEMARROW_NOW_MS override, read on every call).
std::int64_t app_now_ms();

// --- Personal zones ---
// Trims the name; an empty name, or one the zone database lacks, removes the
// person's entry silently (their times are then app-zone times).
void set_person_time_zone(std::string_view person_id, std::string_view name);
std::optional<Zone> person_time_zone(std::string_view person_id);
// Wall-clock ms of the person's zone -> zoned ms of the app zone; unchanged
// for a person without a zone of their own.
std::int64_t person_ms_to_app_ms(std::string_view person_id, std::int64_t person_ms);
// The same with both zones given (no settings read): unchanged when the
// person has no zone.
std::int64_t person_ms_to_app_ms_in(const std::optional<Zone>& person_zone, const Zone& app_zone,
                                    std::int64_t person_ms);

// --- Day-start histories ---
// Stores the list sorted by effective-from, then offset; an empty list
// removes the person's entry.
void set_day_anchors(std::string_view person_id, std::vector<DayAnchor> anchors);
// A copy of the person's history, empty when none.
std::vector<DayAnchor> day_anchors_of(std::string_view person_id);
// The stored history itself, shared and immutable (no list copy; for hot
// loops); nullptr when the person has none.
std::shared_ptr<const std::vector<DayAnchor>> day_anchors_shared(std::string_view person_id);

// --- Team holidays ---
// Replaces the stored value; nothing = no team holidays.
void set_team_holidays_state(std::optional<TeamHolidays> holidays);
// A copy of the stored value; mode "" with no ranges and no workers when unset.
TeamHolidays current_team_holidays();
// A copy of the stored value, nothing when unset.
std::optional<TeamHolidays> team_holidays_state();
// The stored value itself, shared and immutable (no copy); nullptr when unset.
std::shared_ptr<const TeamHolidays> team_holidays_shared();

// --- Flags ---
// Saturdays and Sundays are working days.
extern std::atomic<bool> WORK_WEEKENDS;
// Observed US federal holidays are days off.
extern std::atomic<bool> SKIP_HOLIDAYS;

// Restores every value above to its process-start value.
void reset_engine_settings_for_tests();

}  // namespace tidemarrow
