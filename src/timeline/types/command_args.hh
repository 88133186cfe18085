#pragma once
// Records that exist only as command arguments: read, never written.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/value.hh"
#include "base/result.hh"
#include "base/times.hh"
#include "timeline/types/deadline.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// The changes update_slot applies to one slot; an absent field asks nothing.
// Its times as its JSON gives them: a text time that does not read is
// kUnreadableTime (time_json.hh); a blank deadline asks to clear it.
struct UpdateSlotPatch {
  std::optional<SlotStatus> status;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<Duration> duration_ms;
  std::optional<std::int64_t> sort_order;
  std::optional<std::int64_t> reorder_to_index;
  std::optional<ZonedMs> tail_start_at;
  std::optional<Duration> snap_ms;
  std::optional<bool> locked;
  std::optional<Deadline> deadline_at;
  std::optional<ZonedMs> done_at_ms;
  std::optional<ZonedMs> started_at_ms;
  std::optional<bool> estimated;
  std::optional<ZonedMs> now_ms;
  std::optional<std::string> edge;
  std::optional<ZonedMs> edge_ms;
  std::optional<bool> by_admin;
  bool operator==(const UpdateSlotPatch&) const = default;
};

struct RestoreSlotUpdate {
  std::string id;
  ZonedMs start_at;
  ZonedMs end_at;
  Duration duration_ms;
  std::int64_t sort_order = 0;
  bool operator==(const RestoreSlotUpdate&) const = default;
};

struct CreateSlotPartial {
  std::optional<SlotStatus> status;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<Duration> duration_ms;
  bool operator==(const CreateSlotPartial&) const = default;
};

struct PickedPerson {
  std::string gid;
  std::string name;
  bool operator==(const PickedPerson&) const = default;
};

Status read_into(const json::Source& src, const json::Value& v, UpdateSlotPatch& out);
Status read_into(const json::Source& src, const json::Value& v, RestoreSlotUpdate& out);
Status read_into(const json::Source& src, const json::Value& v, CreateSlotPartial& out);
Status read_into(const json::Source& src, const json::Value& v, PickedPerson& out);

}  // namespace tidemarrow
