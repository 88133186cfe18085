/*
 * Turns the timeline's records into JSON and reads slot comments back. Each `write_json` overload
 * appends one object to the caller's string, so records nest in one buffer: the snapshot writer
 * passes its lists to the writers of their elements. The `serialize_*` functions run the same
 * overloads on a fresh string. A snapshot that carries prewritten text takes another path, where
 * that text is copied out and its record fields are not looked at.
 */
#include "timeline/types/snapshot.hh"

#include "base/json/read.hh"
#include "base/json/write.hh"

namespace tidemarrow {
namespace {

// What both slot comment readers below hand to `invalid_type` when the value has the wrong kind.
constexpr std::string_view kCommentName = "struct SlotComment";

template <class T>
std::string serialize(const T& record) {
  std::string out;
  write_json(out, record);
  return out;
}

// The returned writer holds `items` by reference, so it must run while the vector is alive. The
// snapshot writer uses it within a single expression.
template <class T>
auto list_of(const std::vector<T>& items) {
  return [&items](std::string& o) {
    json::append_array(o, items, [](std::string& a, const T& item) { write_json(a, item); });
  };
}

// An anchor is a bare pair, start first: `from_ms` 1000 with `offset_ms` 32400000 becomes
// [1000,32400000].
void write_day_anchor(std::string& out, const DayAnchor& d) {
  out += '[';
  json::append_int(out, d.from_ms.ms());
  out += ',';
  json::append_int(out, d.offset_ms.ms());
  out += ']';
}

}  // namespace

void write_json(std::string& out, const Assignee& a) {
  json::ObjectWriter(out)
      .text("id", a.id)
      .text("name", a.name)
      .text("role", a.role)
      .text("avatarColor", a.avatar_color)
      .text("avatarUrl", a.avatar_url)
      .integer("sortOrder", a.sort_order)
      .text("asanaGid", a.asana_gid)
      .text("teamId", a.team_id)
      .boolean("admin", a.admin)
      .text("leadId", a.lead_id)
      .boolean("generalAdmin", a.general_admin)
      .text("timeZone", a.time_zone)
      .value("dayAnchors", [&](std::string& o) { json::append_array(o, a.day_anchors, write_day_anchor); })
      .close();
}

void write_json(std::string& out, const Team& t) {
  json::ObjectWriter(out)
      .text("id", t.id)
      .text("name", t.name)
      .integer("sortOrder", t.sort_order)
      .text("adminId", t.admin_id)
      .close();
}

void write_json(std::string& out, const PersonRow& r) {
  json::ObjectWriter(out).text("id", r.id).text("assigneeId", r.assignee_id).integer("sortOrder", r.sort_order).text("version", r.version).close();
}

void write_json(std::string& out, const SlotComment& c) {
  json::ObjectWriter(out)
      .text("id", c.id)
      .text("slotId", c.slot_id)
      .text("authorId", c.author_id)
      .text("body", c.body)
      .text("createdAt", c.created_at)
      .text("authorName", c.author_name)
      .close();
}

// The hot writer: a snapshot may carry tens of thousands of slots, so it
// appends straight into one buffer sized up front.
void write_json(std::string& out, const TimelineSnapshot& s) {
  if (!s.prewritten_json.empty()) {
    // `spanned()` may run the writer here, so it is called once and its result kept. Holding the
    // pointer also keeps the text alive while its spans are copied.
    const std::shared_ptr<const SpannedText> text = s.prewritten_json.spanned();
    for (const std::string_view span : text->spans()) out += span;
    return;
  }
  // A rough size per record, added to what `out` already holds. 10 assignees, 10 rows and 1000
  // slots with no comments or holes reserve 256 + 4000 + 800 + 520000 = 525056 bytes. A low guess
  // costs only a regrowth, never lost output.
  out.reserve(out.size() + 256 + s.assignees.size() * 400 + s.rows.size() * 80 + s.slots.size() * 520 +
              s.comments.size() * 240 + s.holes.size() * 40);
  json::ObjectWriter(out)
      .text("anchorStart", s.anchor_start)
      .value("assignees", list_of(s.assignees))
      .value("teams", list_of(s.teams))
      .value("rows", list_of(s.rows))
      .value("slots", list_of(s.slots))
      .value("comments", list_of(s.comments))
      .text("updatedAt", s.updated_at)
      .value("holes", [&](std::string& o) { json::append_string_array(o, s.holes); })
      .close();
}

void write_json(std::string& out, const UnfitTask& u) {
  json::ObjectWriter(out)
      .text("title", u.title)
      .time_or_empty("deadlineAt", u.deadline_at.when())
      .text("person", u.person)
      .close();
}

std::string serialize_assignee(const Assignee& a) { return serialize(a); }
std::string serialize_team(const Team& t) { return serialize(t); }
std::string serialize_person_row(const PersonRow& r) { return serialize(r); }
std::string serialize_slot_comment(const SlotComment& c) { return serialize(c); }
std::string serialize_timeline_snapshot(const TimelineSnapshot& s) { return serialize(s); }
std::string serialize_unfit_task(const UnfitTask& u) { return serialize(u); }

// `authorName` is the one field a comment may lack; the other five are required.
Status read_into(const json::Source& src, const json::Value& v, SlotComment& out) {
  json::RecordReader r(src, v, "SlotComment");
  r.required("id", out.id)
      .required("slotId", out.slot_id)
      .required("authorId", out.author_id)
      .required("body", out.body)
      .required("createdAt", out.created_at)
      .defaulted("authorName", out.author_name);
  return r.finish();
}

Result<SlotComment> read_slot_comment_object(const json::Source& src, const json::Value& object) {
  // Checked before `read_value`, so a value of another kind is refused with this reader's own
  // text.
  if (object.kind != json::Kind::Object) return json::invalid_type(src, object, kCommentName);
  return json::read_value<SlotComment>(src, object);
}

Result<SlotComment> read_slot_comment_array(const json::Source& src, const json::Value& array) {
  if (array.kind != json::Kind::Array) return json::invalid_type(src, array, kCommentName);
  return json::read_value<SlotComment>(src, array);
}

}  // namespace tidemarrow
