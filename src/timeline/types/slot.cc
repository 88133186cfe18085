/*
 * Maps slot statuses to and from their names, and slots to and from JSON. Stored text and JSON
 * share one status parser, so the old names are understood in both, while writing uses only the
 * current names. A slot's reader and writer list the same keys in the same order, and a change to
 * one needs the same change in the other.
 */
#include "timeline/types/slot.hh"

#include <array>

#include "base/json/read.hh"
#include "base/json/write.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow {
namespace {

// Indexed by the enum's value, so the order must be that of SlotStatus: Done is 3 and kNames[3] is
// "done". A new status needs its name at the same position, and the array size raised.
constexpr std::array<std::string_view, 7> kNames = {"pending", "return",   "started", "done",
                                                    "blocked", "reserved", "missed"};

// Every name a reader accepts, in the order the unknown-variant error lists them.
const std::vector<std::string_view> kAccepted = {"pending",  "return",    "started", "done",  "finished",
                                                 "blocked",  "reserved", "cancelled", "missed"};

}  // namespace

// No bounds check: the value must be one of the enumerators.
std::string_view status_name(SlotStatus s) { return kNames[static_cast<std::size_t>(s)]; }

std::optional<SlotStatus> slot_status_from_db(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<SlotStatus>(i);
  }
  // Old names are accepted only on reading. A slot read as "finished" becomes Done and is written
  // back as "done".
  if (text == "finished") return SlotStatus::Done;
  if (text == "cancelled") return SlotStatus::Missed;
  return std::nullopt;
}

Status read_into(const json::Source& src, const json::Value& v, SlotStatus& out) {
  using json::Kind;
  // The value that an unknown-name error points at: the text itself, or the whole object in the
  // map form.
  const json::Value* name = nullptr;
  std::string_view text;
  if (v.kind == Kind::String) {
    name = &v;
    text = v.text;
  } else if (v.kind == Kind::Object) {
    // The map form: one key naming the variant, with null as its value.
    if (v.members.size() != 1 || v.members[0].value.kind != Kind::Null) {
      // {"done": null} passes, but {"done": 1}, an empty object or two keys are refused here.
      return json::invalid_value(src, v, "map with a single key");
    }
    name = &v;
    text = v.members[0].key;
  } else {
    return json::invalid_type(src, v, "string or map");
  }
  // The output is set only when the name is known; otherwise it keeps its earlier value.
  if (auto s = slot_status_from_db(text)) {
    out = *s;
    return {};
  }
  return json::unknown_variant(src, *name, text, kAccepted);
}

Status read_into(const json::Source& src, const json::Value& v, Slot& s) {
  json::RecordReader r(src, v, "Slot");
  // The first ten fields must be present. The rest take defaults, so a slot without them still
  // reads. Times and the deadline go through their own text readers.
  r.required("id", s.id)
      .required("assigneeId", s.assignee_id)
      .required("rowId", s.row_id)
      .required("sortOrder", s.sort_order)
      .required("status", s.status)
      .required("title", s.title)
      .required("description", s.description)
      .required("durationMs", s.duration_ms)
      .required_with("startAt", s.start_at, read_time_text)
      .required_with("endAt", s.end_at, read_time_text)
      .defaulted("asanaGid", s.asana_gid)
      .defaulted_with("deadlineAt", s.deadline_at, read_deadline_text)
      .defaulted("asanaPath", s.asana_path)
      .defaulted("locked", s.locked)
      .defaulted("asanaDue", s.asana_due)
      .defaulted("partOf", s.part_of)
      .defaulted("delta", s.delta)
      .defaulted("estimate", s.estimate)
      .defaulted("missed", s.missed)
      .defaulted("duePrev", s.due_prev);
  return r.finish();
}

void write_json(std::string& out, SlotStatus s) { json::append_string(out, status_name(s)); }

void write_json(std::string& out, const Slot& s) {
  json::ObjectWriter w(out);
  // Every field is written, also those the reader could do without. A missing deadline reaches
  // time_or_empty as an empty optional, so its key stays in the object. The missed field is a
  // number, apart from the status of that name.
  w.text("id", s.id)
      .text("assigneeId", s.assignee_id)
      .text("rowId", s.row_id)
      .integer("sortOrder", s.sort_order)
      .text("status", status_name(s.status))
      .text("title", s.title)
      .text("description", s.description)
      .integer("durationMs", s.duration_ms.ms())
      .time("startAt", s.start_at)
      .time("endAt", s.end_at)
      .text("asanaGid", s.asana_gid)
      .time_or_empty("deadlineAt", s.deadline_at.when())
      .text("asanaPath", s.asana_path)
      .boolean("locked", s.locked)
      .text("asanaDue", s.asana_due)
      .text("partOf", s.part_of)
      .text("delta", s.delta)
      .boolean("estimate", s.estimate)
      .integer("missed", s.missed)
      .text("duePrev", s.due_prev)
      .close();
}

}  // namespace tidemarrow
