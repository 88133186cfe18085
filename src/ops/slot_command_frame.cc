#include "ops/slot_command_frame.hh"

#include "readmodel/snapshot_loading.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_keys.hh"

namespace tidemarrow::db {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly `n` digits at `at`.
bool digits_at(std::string_view text, std::size_t at, std::size_t n) {
  if (at + n > text.size()) return false;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

// "YYYY-MM-DDTHH:MM:SS", an optional fraction, then "Z" or "+HH:MM": the
// form RFC 3339 allows, without the looser spellings the slot reader also
// takes (blanks between fields, "UTC", offsets without a colon).
bool has_rfc3339_shape(std::string_view t) {
  if (!digits_at(t, 0, 4) || t.size() < 19 || t[4] != '-' || !digits_at(t, 5, 2) || t[7] != '-' ||
      !digits_at(t, 8, 2))
    return false;
  if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return false;
  if (!digits_at(t, 11, 2) || t[13] != ':' || !digits_at(t, 14, 2) || t[16] != ':' || !digits_at(t, 17, 2))
    return false;
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    const std::size_t first = ++at;
    while (at < t.size() && is_digit(t[at])) ++at;
    if (at == first) return false;
  }
  const std::string_view offset = t.substr(at);
  if (offset == "Z" || offset == "z") return true;
  return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && digits_at(offset, 1, 2) &&
         offset[3] == ':' && digits_at(offset, 4, 2);
}

}  // namespace

std::optional<std::string_view> SlotActor::person_id() const {
  if (!viewer_id || viewer_id->empty()) return std::nullopt;
  return std::string_view(*viewer_id);
}

Result<TimelineSnapshot> answer_snapshot(Connection& conn, const SlotActor& actor, const Clocks& clocks) {
  std::optional<std::string_view> viewer;
  if (actor.viewer_id) viewer = std::string_view(*actor.viewer_id);
  return load_visible_snapshot(conn, viewer, clocks);
}

std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text) {
  if (!has_rfc3339_shape(text)) return std::nullopt;
  return parse_iso_ms(text);
}

bool is_closed_past(const Slot& slot, std::int64_t now_ms) {
  const std::int64_t start = parse_rfc3339_ms(slot.start_at).value_or(0);
  if (start >= day_start_of(now_ms)) return false;
  return now_ms >= saturating_add(start, slot.duration_ms);
}

bool drops_before_today(std::int64_t start_ms, std::int64_t now_ms) { return start_ms < day_start_of(now_ms); }

std::string slot_guard_message(bool locked, SlotStatus status, std::string_view action) {
  if (locked) return "This slot is locked";
  if (status == SlotStatus::Missed) return "A missed piece can't be " + std::string(action);
  return "A past done slot can't be " + std::string(action);
}

Status clear_estimate(Connection& conn, const Slot& slot) {
  if (slot.is_linked()) {
    return conn.execute("UPDATE slots SET estimate = 0 WHERE asana_gid = ?1 AND assignee_id = ?2", slot.asana_gid,
                        slot.assignee_id);
  }
  return conn.execute("UPDATE slots SET estimate = 0 WHERE id = ?1 OR part_of = ?1", slot.task_id());
}

bool shares_estimate_with(const Slot& edited, const Slot& other) {
  if (edited.is_linked()) return other.asana_gid == edited.asana_gid && other.assignee_id == edited.assignee_id;
  return other.id == edited.task_id() || other.part_of == edited.task_id();
}

const Slot* find_other_piece(const std::vector<Slot>& slots, std::size_t& cursor, const Slot& slot) {
  while (cursor < slots.size()) {
    const Slot& candidate = slots[cursor++];
    if (candidate.id != slot.id && candidate.task_id() == slot.task_id()) return &candidate;
  }
  return nullptr;
}

}  // namespace tidemarrow::db
