/*
 * Converts Asana's JSON records into the wire structs and writes two results for the page as JSON.
 * Each reader names the members it wants and how a missing one is treated, then returns the status
 * from finish(), so callers must check that status before using the struct.
 */
#include "asana/wire_records.hh"

#include "base/json/read.hh"
#include "base/json/write.hh"

namespace tidemarrow::asana {

Status read_into(const json::Source& src, const json::Value& v, WireNamed& out) {
  json::RecordReader r(src, v, "WireNamed");
  r.required("gid", out.gid).optional("name", out.name);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WireMe& out) {
  json::RecordReader r(src, v, "WireMe");
  // Even the name may be absent here, and no gid is read for the person.
  r.optional("name", out.name).defaulted("workspaces", out.workspaces);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WireUser& out) {
  json::RecordReader r(src, v, "WireUser");
  r.required("gid", out.gid).optional("name", out.name).optional("email", out.email).optional("photo", out.photo);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WireMembership& out) {
  json::RecordReader r(src, v, "WireMembership");
  // A membership without a project still counts as an entry, so users of the list must test the
  // optional.
  r.optional("project", out.project);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WireTask& out) {
  json::RecordReader r(src, v, "WireTask");
  // Only the gid is indispensable. The two due members stay separate, as text, and choosing
  // between them is left to the caller.
  r.required("gid", out.gid)
      .optional("name", out.name)
      .optional("notes", out.notes)
      .optional("due_on", out.due_on)
      .optional("due_at", out.due_at)
      .optional("permalink_url", out.permalink_url)
      .optional("modified_at", out.modified_at)
      .defaulted("memberships", out.memberships)
      .optional("parent", out.parent);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WireTaskState& out) {
  json::RecordReader r(src, v, "WireTaskState");
  // The record carries no gid, so the caller must remember which task it asked about.
  r.defaulted("completed", out.completed).optional("modified_at", out.modified_at).optional("assignee", out.assignee);
  return r.finish();
}

Status read_into(const json::Source& src, const json::Value& v, WireStory& out) {
  json::RecordReader r(src, v, "WireStory");
  r.required("gid", out.gid)
      .optional("resource_subtype", out.resource_subtype)
      .optional("text", out.text)
      .optional("created_at", out.created_at)
      .optional("created_by", out.created_by)
      .optional("assignee", out.assignee);
  return r.finish();
}

void write_json(std::string& out, const AsanaAccount& account) {
  json::ObjectWriter(out)
      .text("userName", account.user_name)
      .value("workspaces",
             [&](std::string& o) {
               // The inner call takes an AsanaWorkspace, so it picks another overload and does not
               // recurse into this one.
               json::append_array(o, account.workspaces, [](std::string& w, const AsanaWorkspace& ws) { write_json(w, ws); });
             })
      .close();
}

void write_json(std::string& out, const AsanaStatus& status) {
  // Nothing here ties the name to the flag; whoever fills the status must leave user_name empty
  // when not connected.
  json::ObjectWriter(out).boolean("connected", status.connected).optional_text("userName", status.user_name).close();
}

}  // namespace tidemarrow::asana
