#pragma once
// Small records of the outer edges: parts of Asana's answers, the Asana
// commands' results, the import progress event and the local accounts.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/value.hh"
#include "base/result.hh"

namespace tidemarrow {

// Read from Asana's answers.
struct NextPage {
  std::string offset;
  bool operator==(const NextPage&) const = default;
};
struct WirePhoto {
  std::optional<std::string> image_128x128;
  bool operator==(const WirePhoto&) const = default;
};
struct WireName {
  std::optional<std::string> name;
  bool operator==(const WireName&) const = default;
};
struct WireCreator {
  std::optional<std::string> gid;
  std::optional<std::string> name;
  bool operator==(const WireCreator&) const = default;
};

Status read_into(const json::Source& src, const json::Value& v, NextPage& out);
Status read_into(const json::Source& src, const json::Value& v, WirePhoto& out);
Status read_into(const json::Source& src, const json::Value& v, WireName& out);
Status read_into(const json::Source& src, const json::Value& v, WireCreator& out);

// Written only.
struct AsanaWorkspace {
  std::string gid;
  std::string name;
};
struct AsanaUser {
  std::string gid;
  std::string name;
  std::string email;
  std::string photo_url;
};
struct ImportProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string label;
};
struct ImportSummary {
  std::uint64_t people = 0;
  std::uint64_t tasks = 0;
  std::uint64_t comments = 0;
  std::uint64_t skipped_without_due_date = 0;
};
struct SessionUser {
  std::string login;
  std::string display_name;
  std::string assignee_id;
  std::string avatar_url;
  bool show_hours = false;
  bool operator==(const SessionUser&) const = default;
};
struct StoredUser {
  std::string login;
  std::string display_name;
  std::string assignee_id;
  std::string avatar_url;
  std::string salt;
  std::string hash;
  bool show_hours = false;
  bool operator==(const StoredUser&) const = default;
};

// The accounts file's reader: six required texts, `showHours` false when left out.
Status read_into(const json::Source& src, const json::Value& v, StoredUser& out);

void write_json(std::string& out, const AsanaWorkspace& w);
void write_json(std::string& out, const AsanaUser& u);
void write_json(std::string& out, const ImportProgress& p);
void write_json(std::string& out, const ImportSummary& s);
void write_json(std::string& out, const SessionUser& u);
// The indented form of the accounts file; `depth` is the nesting level of
// the object's opening brace, each level two blanks.
void write_json_indented(std::string& out, const StoredUser& u, int depth);

}  // namespace tidemarrow
