/*
 * Builds composed meta keys from a fixed prefix and one or two further parts. The prefix constants
 * already end in ":", so the two-part join adds no separator and the three-part join adds one
 * between its last parts. Parts are not escaped.
 */
#include "store/meta_keys.hh"

namespace tidemarrow::db::meta_key {

namespace {

std::string join(std::string_view prefix, std::string_view id) {
  std::string key(prefix);
  key += id;
  return key;
}

std::string join(std::string_view prefix, std::string_view id, std::string_view last) {
  std::string key = join(prefix, id);
  key += ':';
  key += last;
  return key;
}

}  // namespace

std::string deleted_assignee(std::string_view person_id) { return join(kDeletedAssigneePrefix, person_id); }

// Row "r1" and a day of 86400000 ms give "day_started:r1:86400000".
std::string day_started(std::string_view row_id, ZonedMs day_ms) {
  return join(kDayStartedPrefix, row_id, std::to_string(day_ms.ms()));
}

std::string flex(std::string_view row_id, ZonedMs day_ms) {
  return join(kFlexPrefix, row_id, std::to_string(day_ms.ms()));
}

// The closing ":" keeps a search for row "r1" from also matching the keys of row "r10".
std::string flex_row_prefix(std::string_view row_id) { return join(kFlexPrefix, row_id) + ':'; }

std::string unfit(std::string_view task_id, std::string_view deadline_at) {
  return join(kUnfitPrefix, task_id, deadline_at);
}

std::string delta_template(std::string_view row_id) { return join(kDeltaTemplatePrefix, row_id); }

std::string asana_profile(std::string_view user_gid) { return join(kAsanaProfilePrefix, user_gid); }

std::string offline_adjust(std::string_view row_id, ZonedMs day_ms) {
  return join(kOfflineAdjustPrefix, row_id, std::to_string(day_ms.ms()));
}

}  // namespace tidemarrow::db::meta_key
