/*
 * Turns feed items and their task references into JSON text and back. The serialize functions
 * start an empty string and pass it to write_json, and the deserialize functions parse a text and
 * let read_text fill the record or give an error. An item holds one reference as its task and more
 * in others, so both directions reuse the reference's own reader and writer.
 */
#include "timeline/types/feed.hh"

#include "base/json/read.hh"
#include "base/json/write.hh"

namespace tidemarrow {

// The stored text is also looked into with SQL (json_extract on
// `$.task.slotId` and `$.task.deadlineAt`), so these keys never change.

Status read_into(const json::Source& src, const json::Value& v, UpdateRef& out) {
  json::RecordReader r(src, v, "UpdateRef");
  // A reference stored without deadlineAt still reads, with its default value.
  r.required("slotId", out.slot_id).required("title", out.title).defaulted("deadlineAt", out.deadline_at);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, UpdateItem& out) {
  json::RecordReader r(src, v, "UpdateItem");
  // The last three fields may be missing from a stored item.
  r.required("id", out.id)
      .required("kind", out.kind)
      .required("createdAt", out.created_at)
      .required("assigneeId", out.assignee_id)
      .required("assigneeName", out.assignee_name)
      .required("task", out.task)
      .defaulted("dueAt", out.due_at)
      .defaulted("others", out.others)
      .defaulted("read", out.read);
  return r.finish();
}

void write_json(std::string& out, const UpdateRef& r) {
  json::ObjectWriter(out).text("slotId", r.slot_id).text("title", r.title).text("deadlineAt", r.deadline_at).close();
}

void write_json(std::string& out, const UpdateItem& i) {
  // createdAt is written as a plain integer of milliseconds, while dueAt is kept as text. The task
  // is nested as an object of its own, which is what puts its slot id at $.task.slotId.
  json::ObjectWriter(out)
      .text("id", i.id)
      .text("kind", i.kind)
      .integer("createdAt", i.created_at.ms())
      .text("assigneeId", i.assignee_id)
      .text("assigneeName", i.assignee_name)
      .value("task", [&](std::string& o) { write_json(o, i.task); })
      .text("dueAt", i.due_at)
      .value("others",
             [&](std::string& o) {
               // Each element goes through the same writer as task, so both have the same shape.
               json::append_array(o, i.others, [](std::string& a, const UpdateRef& r) { write_json(a, r); });
             })
      .boolean("read", i.read)
      .close();
}

std::string serialize_update_ref(const UpdateRef& r) {
  std::string out;
  write_json(out, r);
  return out;
}

std::string serialize_update_item(const UpdateItem& i) {
  std::string out;
  write_json(out, i);
  return out;
}

Result<UpdateRef> deserialize_update_ref(std::string_view text) { return json::read_text<UpdateRef>(text); }

Result<UpdateItem> deserialize_update_item(std::string_view text) { return json::read_text<UpdateItem>(text); }

}  // namespace tidemarrow
