#pragma once
// The `rowVersions` argument of the commands that send whole rows or slot
// lists back: a list of [rowId, version] pairs, the versions the page's
// edit was based on. Absent: the caller compares nothing (the command line,
// a page from before versions). A null version matches no stored row.

#include <optional>
#include <utility>
#include <vector>

#include "app/dispatch/arguments.hh"
#include "timeline/db/row_versions.hh"

namespace tidemarrow::commands {

inline std::optional<std::vector<db::RowVersion>> row_versions_of(
    std::optional<std::vector<dispatch::TextPair>> pairs) {
  if (!pairs) return std::nullopt;
  std::vector<db::RowVersion> versions;
  versions.reserve(pairs->size());
  for (dispatch::TextPair& pair : *pairs) {
    versions.push_back({std::move(pair.first), pair.second.value_or(std::string())});
  }
  return versions;
}

}  // namespace tidemarrow::commands
