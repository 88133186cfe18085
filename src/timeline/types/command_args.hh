#pragma once
// Records that exist only as command arguments: read, never written.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/value.hh"
#include "base/result.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// The changes update_slot applies to one slot; an absent field asks nothing.
struct UpdateSlotPatch {
  std::optional<SlotStatus> status;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::int64_t> duration_ms;
  std::optional<std::int64_t> sort_order;
  std::optional<std::int64_t> reorder_to_index;
  std::optional<std::string> tail_start_at;
  std::optional<std::int64_t> snap_ms;
  std::optional<bool> locked;
  std::optional<std::string> deadline_at;
  std::optional<std::int64_t> done_at_ms;
  std::optional<std::int64_t> started_at_ms;
  std::optional<bool> estimated;
  std::optional<std::int64_t> now_ms;
  std::optional<std::string> edge;
  std::optional<std::int64_t> edge_ms;
  std::optional<bool> by_admin;
  bool operator==(const UpdateSlotPatch&) const = default;
};

struct RestoreSlotUpdate {
  std::string id;
  std::string start_at;
  std::string end_at;
  std::int64_t duration_ms = 0;
  std::int64_t sort_order = 0;
  bool operator==(const RestoreSlotUpdate&) const = default;
};

struct CreateSlotPartial {
  std::optional<SlotStatus> status;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::int64_t> duration_ms;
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
