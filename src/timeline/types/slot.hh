#pragma once
// The slot: one block of planned work (or one piece of a task) on one row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hh"
#include "base/result.hh"
#include "base/times.hh"
#include "timeline/types/deadline.hh"

namespace tidemarrow {

// The order is part of the type: done and every later status is fixed work.
enum class SlotStatus : std::uint8_t { Pending, Return, Started, Done, Blocked, Reserved, Missed };

// The name a status is written and stored under.
std::string_view status_name(SlotStatus s);
// The one parser of stored status text; "finished" and "cancelled" are old
// names of done and missed. Anything else gives no status.
std::optional<SlotStatus> slot_status_from_db(std::string_view text);
// Done, blocked, reserved and missed are never moved by the engine.
inline bool is_fixed_status(SlotStatus s) { return s >= SlotStatus::Done; }

struct Slot {
  std::string id;
  std::string assignee_id;
  std::string row_id;
  std::int64_t sort_order = 0;
  SlotStatus status = SlotStatus::Pending;
  std::string title;
  std::string description;
  Duration duration_ms;
  // Times are values; their text form lives only at the JSON and the
  // store's edges.
  ZonedMs start_at;
  ZonedMs end_at;
  std::string asana_gid;
  Deadline deadline_at;
  std::string asana_path;
  bool locked = false;
  std::string asana_due;
  std::string part_of;
  std::string delta;
  bool estimate = false;
  std::int64_t missed = 0;
  std::string due_prev;

  bool operator==(const Slot&) const = default;

  // All pieces of one task share it: the first piece's id.
  const std::string& task_id() const { return part_of.empty() ? id : part_of; }
  bool is_offline() const { return !delta.empty(); }
  bool is_linked() const { return !asana_gid.empty(); }
  // Locked or done-or-later: the engine leaves it where it is.
  bool is_fixed() const { return locked || is_fixed_status(status); }
};

// Slots are plain values; these exist so callers can say what they mean.
inline Slot clone_slot(const Slot& s) { return s; }
inline std::vector<Slot> clone_slots(const std::vector<Slot>& v) { return v; }

// JSON forms. A command's slot is read with its times as its JSON
// holds them: one that does not read is kUnreadableTime (time_json.hh),
// for the command's bound check to refuse.
Status read_into(const json::Source& src, const json::Value& v, SlotStatus& out);
Status read_into(const json::Source& src, const json::Value& v, Slot& out);
void write_json(std::string& out, SlotStatus s);
void write_json(std::string& out, const Slot& s);

}  // namespace tidemarrow
