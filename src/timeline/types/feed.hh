#pragma once
// Updates feed items, stored as JSON text in the `updates` table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hh"
#include "base/result.hh"
#include "base/times.hh"

namespace tidemarrow {

// The texts of a task's deadline and last end as they stood when the item
// was made: the stored item is a message, shown as it was written.
struct UpdateRef {
  std::string slot_id;
  std::string title;
  std::string deadline_at;
  bool operator==(const UpdateRef&) const = default;
};

struct UpdateItem {
  std::string id;
  std::string kind;  // "deadline" or "arrival"
  ZonedMs created_at;
  std::string assignee_id;
  std::string assignee_name;
  UpdateRef task;
  std::string due_at;
  std::vector<UpdateRef> others;
  bool read = false;
  bool operator==(const UpdateItem&) const = default;
};

Status read_into(const json::Source& src, const json::Value& v, UpdateRef& out);
Status read_into(const json::Source& src, const json::Value& v, UpdateItem& out);
void write_json(std::string& out, const UpdateRef& r);
void write_json(std::string& out, const UpdateItem& i);
std::string serialize_update_ref(const UpdateRef& r);
std::string serialize_update_item(const UpdateItem& i);
Result<UpdateRef> deserialize_update_ref(std::string_view text);
Result<UpdateItem> deserialize_update_item(std::string_view text);

}  // namespace tidemarrow
