#pragma once
// Every key of the `meta` table: settings, stamps, one-time flags, state
// flags, and the keys composed from a prefix and ids or numbers. Composed
// keys join their parts with ":" and write numbers as plain decimal
// integers ("-" for negatives, no leading zeros).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/times.hh"

namespace tidemarrow::db::meta_key {

// Settings (a default applies while the key is absent).
inline constexpr std::string_view kTimeZone = "time_zone";
inline constexpr std::string_view kPlanningEdge = "planning_edge";
inline constexpr std::string_view kTeamHolidays = "team_holidays";
inline constexpr std::string_view kWorkWeekends = "work_weekends";
inline constexpr std::string_view kSkipHolidays = "skip_holidays";

// Stamps the system writes itself.
inline constexpr std::string_view kDayHours = "day_hours";
inline constexpr std::string_view kAnchorStart = "anchor_start";
inline constexpr std::string_view kUpdatedAt = "updated_at";
inline constexpr std::string_view kSchemaVersion = "schema_version";
inline constexpr std::string_view kAsanaSweepDay = "asana_sweep_day";

// One-time flags: set once their step succeeded.
inline constexpr std::string_view kGeneralAdminSet = "general_admin_set";
inline constexpr std::string_view kDepartmentAdminField = "department_admin_field";
inline constexpr std::string_view kAsanaRolesCleared = "asana_roles_cleared";
inline constexpr std::string_view kDeltaKinds1 = "delta_kinds_1";
inline constexpr std::string_view kRepair1004 = "repair_1004";
inline constexpr std::string_view kInternalSlots1 = "internal_slots_1";
inline constexpr std::string_view kWholeTasks1 = "whole_tasks_1";
inline constexpr std::string_view kOfflineUncut1 = "offline_uncut_1";
inline constexpr std::string_view kOfflineClockRelaid = "offline_clock_relaid";
inline constexpr std::string_view kOfflineDayStartRule1 = "offline_day_start_rule_1";
inline constexpr std::string_view kFlexReset1 = "flex_reset_1";

// State flags.
inline constexpr std::string_view kAssigneesCustomized = "assignees_customized";
inline constexpr std::string_view kSlotsCleared = "slots_cleared";

// Prefixes of the composed keys.
// + row id: what an earlier release remembered of a row its start-up
// Offline re-lay left as it was; the offline_checks table holds it now.
inline constexpr std::string_view kOfflineCheckedPrefix = "offline_checked:";
inline constexpr std::string_view kDeletedAssigneePrefix = "deleted_assignee:";
inline constexpr std::string_view kDayStartedPrefix = "day_started:";
inline constexpr std::string_view kFlexPrefix = "flex:";
inline constexpr std::string_view kUnfitPrefix = "unfit:";
inline constexpr std::string_view kDeltaTemplatePrefix = "delta_template:";
inline constexpr std::string_view kAsanaProfilePrefix = "asana_profile:";
// Legacy keys, no longer written; only folded back and removed.
inline constexpr std::string_view kOfflineAdjustPrefix = "offline_adjust:";
inline constexpr std::string_view kOfflineCutPrefix = "offline_cut:";

// Values that stand while a key is absent.
inline constexpr std::string_view kDefaultTimeZone = "Europe/Madrid";
inline constexpr std::string_view kDefaultAnchorStart = "2026-01-06T00:00:00.000Z";

// "deleted_assignee:" + person id
std::string deleted_assignee(std::string_view person_id);
// "day_started:" + row id + ":" + day (zoned ms)
std::string day_started(std::string_view row_id, ZonedMs day_ms);
// "flex:" + row id + ":" + day (zoned ms)
std::string flex(std::string_view row_id, ZonedMs day_ms);
// "flex:" + row id + ":" — the prefix of one row's flex keys
std::string flex_row_prefix(std::string_view row_id);
// "unfit:" + task id + ":" + deadline text
std::string unfit(std::string_view task_id, std::string_view deadline_at);
// "delta_template:" + row id
std::string delta_template(std::string_view row_id);
// "asana_profile:" + Asana user gid
std::string asana_profile(std::string_view user_gid);
// "offline_adjust:" + row id + ":" + day (zoned ms)
std::string offline_adjust(std::string_view row_id, ZonedMs day_ms);

}  // namespace tidemarrow::db::meta_key
