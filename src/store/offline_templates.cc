/*
 * Converts a row's daily Offline windows between JSON text and offset and length pairs in
 * milliseconds, and makes the slots laid from such windows. Loading runs from the meta value
 * through read_windows, which checks the JSON shape, to parse_delta_template, which folds the
 * windows into one day and checks or repairs their total. Text that fails on the way counts as no
 * template, so only a database failure reaches the caller as an error.
 */
#include "store/offline_templates.hh"

#include <nlohmann/json.hpp>

#include <limits>

#include "base/uuid.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

std::optional<std::int64_t> json_int64(const nlohmann::json& value) {
  // The JSON parser keeps non-negative integers as unsigned, and is_number_integer is true for
  // those too, so this case must come first for the range check to apply. Fractions such as 3.0
  // are refused.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<OfflineTemplate> read_windows(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  OfflineTemplate windows;
  for (const auto& element : json) {
    // One malformed element rejects the whole text; no partial template is returned.
    if (!element.is_array() || element.size() != 2) return std::nullopt;
    const auto offset = json_int64(element[0]);
    const auto length = json_int64(element[1]);
    if (!offset || !length) return std::nullopt;
    windows.push_back({Duration(*offset), Duration(*length)});
  }
  return windows;
}

Duration total_of(const OfflineTemplate& windows) {
  Duration total;
  for (const auto& w : windows) total += w.length_ms;
  return total;
}

}  // namespace

const OfflineTemplate& default_offline_template() {
  // The lengths are 11, 1 and 4 hours: 39,600,000 + 3,600,000 + 14,400,000 = 57,600,000, which is
  // kTemplateOfflineTotal. A change here has to keep that sum.
  static const OfflineTemplate windows{{Duration(0), Duration(39'600'000)},
                                       {Duration(50'400'000), Duration(3'600'000)},
                                       {Duration(72'000'000), Duration(14'400'000)}};
  return windows;
}

std::string delta_template_key(std::string_view row_id) { return meta_key::delta_template(row_id); }

std::string delta_template_text(const OfflineTemplate& windows) {
  auto json = nlohmann::json::array();
  for (const auto& w : windows) json.push_back({w.offset_ms.ms(), w.length_ms.ms()});
  return json.dump();
}

std::optional<OfflineTemplate> parse_delta_template(std::string_view text) {
  const auto windows = read_windows(text);
  if (!windows || windows->empty()) return std::nullopt;

  // One day's worth, with the previous day's windows that run past midnight
  // folded in; the stored offsets may pass midnight.
  OfflineTemplate normal;
  const ZonedMs midnight;
  for (const Span& span : expand_daily_windows(*windows, midnight, midnight + kOneDay)) {
    normal.push_back({span.start - midnight, span.length()});
  }
  // The repair below takes normal.back(), which needs at least one window.
  if (normal.empty()) return std::nullopt;
  const Duration total = total_of(normal);
  if (total == kTemplateOfflineTotal) return normal;

  // Not 16 hours: the evening part (the window that ends at midnight) takes
  // the difference at its start, if it can.
  sort_offline_windows(normal);
  // A reference into `normal`, taken after the sort, so the repair changes the returned list
  // directly.
  OfflineWindow& last = normal.back();
  if (last.offset_ms + last.length_ms != kOneDay) return std::nullopt;
  // Positive when Offline time is short, negative when there is too much. With 00:00-11:00,
  // 14:00-15:00 and 21:00-24:00 the total is 15 hours, the gap is 1 hour, and the last window
  // becomes 20:00-24:00.
  const Duration gap = kTemplateOfflineTotal - total;
  // A negative gap may shorten the evening window but not use it up.
  if (last.length_ms + gap <= Duration(0)) return std::nullopt;
  // Offset and length move by opposite amounts, so the end stays at midnight.
  last = {last.offset_ms - gap, last.length_ms + gap};
  const Duration before_end =
      normal.size() > 1 ? normal[normal.size() - 2].offset_ms + normal[normal.size() - 2].length_ms : Duration(0);
  // A grown evening window may touch the one before it but not overlap it; a single window may not
  // start before the day does.
  if (last.offset_ms < before_end) return std::nullopt;
  return normal;
}

Result<std::optional<OfflineTemplate>> load_delta_template(Connection& conn, std::string_view row_id) {
  TRY_ASSIGN(const auto stored, read_meta_value(conn, delta_template_key(row_id)));
  if (!stored) return std::optional<OfflineTemplate>();
  return parse_delta_template(*stored);
}

Result<OfflineTemplate> delta_template_or_default(Connection& conn, std::string_view row_id) {
  TRY_ASSIGN(auto loaded, load_delta_template(conn, row_id));
  if (loaded) return std::move(*loaded);
  return default_offline_template();
}

Slot new_offline_slot(std::string_view person_id, std::string_view row_id, ZonedMs start_ms, ZonedMs end_ms,
                      ZonedMs day_start_ms) {
  Slot s;
  s.id = new_uuid();
  s.assignee_id = std::string(person_id);
  s.row_id = std::string(row_id);
  s.sort_order = 0;
  s.status = SlotStatus::Blocked;
  s.title = std::string(kOfflineTitle);
  s = place_slot(s, start_ms, end_ms - start_ms);
  // The start is tested first, so a slot that fills the whole day is "morning".
  if (start_ms == day_start_ms) {
    s.delta = "morning";
  } else if (end_ms - day_start_ms == kOneDay) {
    s.delta = "evening";
  } else {
    s.delta = "lunch";
  }
  return s;
}

}  // namespace tidemarrow::db
