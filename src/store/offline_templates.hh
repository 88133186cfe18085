#pragma once
// A row's Delta template: the daily Offline windows that new days of the row
// are laid from, stored as JSON text under "delta_template:" + row id. A
// stored template is read back only when it gives exactly 16 hours Offline
// (8 working hours), after at most one repair of its evening part; anything
// else reads as missing and the callers use the default template.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "timeline/math/offline/offline_conventions.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

inline constexpr Duration kTemplateOfflineTotal{57'600'000};

// 00:00-11:00, 14:00-15:00 and 20:00-24:00.
const OfflineTemplate& default_offline_template();

// "delta_template:" + row id.
std::string delta_template_key(std::string_view row_id);

// The windows as stored: "[[offset,length],...]" without blanks.
std::string delta_template_text(const OfflineTemplate& windows);

// The stored text read and normalised: any JSON whitespace; each element an
// array of exactly two signed 64-bit integers. Nothing when the text is no
// usable template.
std::optional<OfflineTemplate> parse_delta_template(std::string_view text);

// The row's usable template, nothing when it has none (or an unusable one),
// or the database's error text.
Result<std::optional<OfflineTemplate>> load_delta_template(Connection& conn, std::string_view row_id);
// load_delta_template with the default in place of a missing one.
Result<OfflineTemplate> delta_template_or_default(Connection& conn, std::string_view row_id);

// A new blocked Offline slot [start, end) of the day whose window begins at
// `day_start_ms`, with a fresh random id. Its kind: "morning" when it starts
// at the day start, "evening" when it ends a plain 24 hours after it, else
// "lunch" (a save sets the kinds again by position).
Slot new_offline_slot(std::string_view person_id, std::string_view row_id, ZonedMs start_ms, ZonedMs end_ms,
                      ZonedMs day_start_ms);

}  // namespace tidemarrow::db
