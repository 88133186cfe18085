/*
 * Fills the argument records of commands from parsed JSON. Each reader names its record's fields
 * in one chain on a RecordReader and returns what finish reports, so the caller must check that
 * Status before it uses the record. Chain order also counts, because the array form gives fields
 * by position.
 */
#include "timeline/types/command_args.hh"

#include "base/json/read.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow {

Status read_into(const json::Source& src, const json::Value& v, UpdateSlotPatch& p) {
  using json::FieldKind;
  // A field that is left out stays an empty optional, so the command can tell "not asked" from a
  // given false or zero. The array form counts along this chain: status comes first, estimated
  // thirteenth and byAdmin last, so a field put in the middle shifts the meaning of the elements
  // after it.
  json::RecordReader r(src, v, "UpdateSlotPatch");
  r.optional("status", p.status)
      .optional("title", p.title)
      .optional("description", p.description)
      .optional("durationMs", p.duration_ms)
      .optional("sortOrder", p.sort_order)
      .optional("reorderToIndex", p.reorder_to_index)
      .optional_with("tailStartAt", p.tail_start_at, read_time_text)
      .optional("snapMs", p.snap_ms)
      .optional("locked", p.locked)
      .optional_with("deadlineAt", p.deadline_at, read_deadline_text)
      .optional("doneAtMs", p.done_at_ms)
      .optional("startedAtMs", p.started_at_ms)
      // An array may end before `estimated`, and before the last three.
      .optional("estimated", p.estimated, FieldKind::OptionalTrailing)
      .optional("nowMs", p.now_ms)
      .optional("edge", p.edge, FieldKind::OptionalTrailing)
      .optional("edgeMs", p.edge_ms, FieldKind::OptionalTrailing)
      .optional("byAdmin", p.by_admin, FieldKind::OptionalTrailing);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, RestoreSlotUpdate& u) {
  // Nothing here has a default.
  json::RecordReader r(src, v, "RestoreSlotUpdate");
  r.required("id", u.id)
      .required_with("startAt", u.start_at, read_time_text)
      .required_with("endAt", u.end_at, read_time_text)
      .required("durationMs", u.duration_ms)
      .required("sortOrder", u.sort_order);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, CreateSlotPartial& c) {
  // These stay optionals so that the caller can tell a field left out from an empty text or a zero
  // length.
  json::RecordReader r(src, v, "CreateSlotPartial");
  r.optional("status", c.status)
      .optional("title", c.title)
      .optional("description", c.description)
      .optional("durationMs", c.duration_ms);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, PickedPerson& p) {
  json::RecordReader r(src, v, "PickedPerson");
  r.required("gid", p.gid).required("name", p.name);
  return r.finish();
}

}  // namespace tidemarrow
