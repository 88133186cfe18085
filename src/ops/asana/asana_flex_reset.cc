/*
 * Reads the blocked break slots and the `flex:` keys, and deletes those whose time is at or past
 * the start of tomorrow. The flag is set last, so a failing statement returns before the clean-up
 * counts as done.
 */
#include "ops/asana/asana_flex_reset.hh"

#include <string>
#include <vector>

#include "base/time_text.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_readers.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

// The day label of a laid-day key: the text after its last ":".
std::string_view day_label(std::string_view key) {
  // "flex:a:500" gives "500"; a key without a colon is returned whole.
  const auto colon = key.rfind(':');
  return colon == std::string_view::npos ? key : key.substr(colon + 1);
}

}  // namespace

Status reset_flex_slots_once(Connection& conn, ZonedMs now_ms) {
  const ZonedMs tomorrow = day_start_of(now_ms) + kOneDay;

  // Both lists are read whole before anything is deleted.
  TRY_ASSIGN(const std::vector<SlotText> old_slots, blocked_break_slot_starts(conn));
  for (const SlotText& slot : old_slots) {
    const std::optional<ZonedMs> start = read_zoned_text(slot.text);
    // A start that cannot be read keeps its slot. One at exactly midnight tomorrow is deleted.
    if (!start || *start < tomorrow) continue;
    TRY(conn.execute("DELETE FROM comments WHERE slot_id = ?1", slot.slot_id));
    TRY(conn.execute("DELETE FROM slots WHERE id = ?1", slot.slot_id));
  }

  TRY_ASSIGN(const std::vector<std::string> keys,
             query_rows(conn, "SELECT key FROM meta WHERE key LIKE 'flex:%'", RowPolicy::Skip,
                        [](const Statement& row) { return row.text(0); }));
  for (const std::string& key : keys) {
    const auto day = parse_meta_integer(day_label(key));
    // The label is compared as zoned milliseconds; a key whose label is not an integer stays.
    if (!day || *day < tomorrow.ms()) continue;
    TRY(conn.execute("DELETE FROM meta WHERE key = ?1", key));
  }
  return set_meta_flag(conn, meta_key::kFlexReset1);
}

}  // namespace tidemarrow::db
