#pragma once
// The records read from Asana's answers (members matched by name, others
// skipped, a repeated or ill-typed member failing the whole answer) and the
// Asana results written for the page.

#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hh"
#include "base/result.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow::asana {

struct WireNamed {
  std::string gid;
  std::optional<std::string> name;
};
struct WireMe {
  std::optional<std::string> name;
  std::vector<WireNamed> workspaces;  // missing: none; null refused
};
struct WireUser {
  std::string gid;
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<WirePhoto> photo;
};
struct WireMembership {
  std::optional<WireName> project;
};
struct WireTask {
  std::string gid;
  std::optional<std::string> name;
  std::optional<std::string> notes;
  std::optional<std::string> due_on;
  std::optional<std::string> due_at;
  std::optional<std::string> permalink_url;
  std::optional<std::string> modified_at;
  std::vector<WireMembership> memberships;  // missing: none; null refused
  std::optional<WireName> parent;
};
struct WireTaskState {
  bool completed = false;  // missing: false; null refused
  std::optional<std::string> modified_at;
  std::optional<WireCreator> assignee;
};
struct WireStory {
  std::string gid;
  std::optional<std::string> resource_subtype;
  std::optional<std::string> text;
  std::optional<std::string> created_at;
  std::optional<WireCreator> created_by;
  std::optional<WireCreator> assignee;
};

Status read_into(const json::Source& src, const json::Value& v, WireNamed& out);
Status read_into(const json::Source& src, const json::Value& v, WireMe& out);
Status read_into(const json::Source& src, const json::Value& v, WireUser& out);
Status read_into(const json::Source& src, const json::Value& v, WireMembership& out);
Status read_into(const json::Source& src, const json::Value& v, WireTask& out);
Status read_into(const json::Source& src, const json::Value& v, WireTaskState& out);
Status read_into(const json::Source& src, const json::Value& v, WireStory& out);

// Written for the page.
struct AsanaAccount {
  std::string user_name;
  std::vector<AsanaWorkspace> workspaces;
};
struct AsanaStatus {
  bool connected = false;
  std::optional<std::string> user_name;  // null when not connected
};

void write_json(std::string& out, const AsanaAccount& account);
void write_json(std::string& out, const AsanaStatus& status);

}  // namespace tidemarrow::asana
