/*
 * Reads parts of Asana's answers and the stored accounts from JSON, and writes the Asana results,
 * import progress and account records back as JSON. The readers chain their fields on a
 * RecordReader and return the Status of finish, while most writers append one compact object to
 * the caller's string. Stored accounts are the exception: they are written through a small
 * indenting helper that lays one member on each line. Key texts must agree between a stored
 * account's reader and its writer, or a saved account would not read back.
 */
#include "timeline/types/edge_records.hh"

#include "base/json/read.hh"
#include "base/json/write.hh"

namespace tidemarrow {

// ---- parts of Asana's answers ----------------------------------------------
// Each takes exactly one element per field in the array form, null standing
// for an absent optional field.

Status read_into(const json::Source& src, const json::Value& v, NextPage& out) {
  json::RecordReader r(src, v, "NextPage");
  // Required, unlike the fields of the three readers below: a next page is of no use without its
  // offset.
  r.required("offset", out.offset);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WirePhoto& out) {
  json::RecordReader r(src, v, "WirePhoto");
  r.optional("image_128x128", out.image_128x128);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WireName& out) {
  json::RecordReader r(src, v, "WireName");
  r.optional("name", out.name);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WireCreator& out) {
  json::RecordReader r(src, v, "WireCreator");
  r.optional("gid", out.gid).optional("name", out.name);
  return r.finish();
}

// ---- the accounts file ---------------------------------------------------------

Status read_into(const json::Source& src, const json::Value& v, StoredUser& out) {
  json::RecordReader r(src, v, "StoredUser");
  // The order must stay that of the array form. Only showHours may be missing, and it then reads
  // as false.
  r.required("login", out.login)
      .required("displayName", out.display_name)
      .required("assigneeId", out.assignee_id)
      .required("avatarUrl", out.avatar_url)
      .required("salt", out.salt)
      .required("hash", out.hash)
      .defaulted("showHours", out.show_hours);
  return r.finish();
}

namespace {

// One member of an indented object: each on its own line, "key": value, as
// a standard two-blank pretty printer lays it out.
class IndentedObject {
 public:
  // Members sit one level deeper than the braces: depth 1 gives 4 blanks before each key and 2
  // before the closing brace. The opening brace gets no indentation, since it follows whatever the
  // caller has already written.
  IndentedObject(std::string& out, int depth) : out_(out), inner_((depth + 1) * 2, ' '), outer_(depth * 2, ' ') {
    out_ += '{';
  }
  // Writes the separator, indentation and key, then hands back the output so that the caller
  // appends exactly one value before the next call. The comma goes in front of each later member,
  // so none is left trailing after the last.
  std::string& member(std::string_view key) {
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    out_ += inner_;
    json::append_string(out_, key);
    out_ += ": ";
    return out_;
  }
  void close() {
    // An object without members closes on the same line, as {}.
    if (!first_) {
      out_ += '\n';
      out_ += outer_;
    }
    out_ += '}';
  }

 private:
  // A reference to the caller's string, which must outlive this object.
  std::string& out_;
  std::string inner_;
  std::string outer_;
  bool first_ = true;
};

}  // namespace

void write_json_indented(std::string& out, const StoredUser& u, int depth) {
  // A negative depth counts as 0. Unclamped, -1 would make the outer width -2, which turns into a
  // huge string length.
  IndentedObject o(out, depth < 0 ? 0 : depth);
  // The member call is an argument, so it runs before append_string and the key lands ahead of its
  // value.
  json::append_string(o.member("login"), u.login);
  json::append_string(o.member("displayName"), u.display_name);
  json::append_string(o.member("assigneeId"), u.assignee_id);
  json::append_string(o.member("avatarUrl"), u.avatar_url);
  json::append_string(o.member("salt"), u.salt);
  json::append_string(o.member("hash"), u.hash);
  json::append_bool(o.member("showHours"), u.show_hours);
  o.close();
}

// ---- written records -------------------------------------------------------------

void write_json(std::string& out, const AsanaWorkspace& w) {
  json::ObjectWriter(out).text("gid", w.gid).text("name", w.name).close();
}

void write_json(std::string& out, const AsanaUser& u) {
  json::ObjectWriter(out)
      .text("gid", u.gid)
      .text("name", u.name)
      .text("email", u.email)
      .text("photoUrl", u.photo_url)
      .close();
}

void write_json(std::string& out, const ImportProgress& p) {
  json::ObjectWriter(out).count("done", p.done).count("total", p.total).text("label", p.label).close();
}

void write_json(std::string& out, const ImportSummary& s) {
  json::ObjectWriter(out)
      .count("people", s.people)
      .count("tasks", s.tasks)
      .count("comments", s.comments)
      .count("skippedWithoutDueDate", s.skipped_without_due_date)
      .close();
}

void write_json(std::string& out, const SessionUser& u) {
  // Salt and hash are not part of this record, so they stay out of its JSON, unlike in the
  // accounts form above.
  json::ObjectWriter(out)
      .text("login", u.login)
      .text("displayName", u.display_name)
      .text("assigneeId", u.assignee_id)
      .text("avatarUrl", u.avatar_url)
      .boolean("showHours", u.show_hours)
      .close();
}

}  // namespace tidemarrow
