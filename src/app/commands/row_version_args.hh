#pragma once
// The `rowVersions` argument of the commands that send whole rows or slot
// lists back: a list of [rowId, version] pairs, the versions the page's
// edit was based on. A null version matches no stored row. Absent: the
// caller compares nothing (the command line), unless the call's context
// requires versions, when the write is refused as based on an old copy.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/arguments.hh"
#include "app/dispatch/context.hh"
#include "base/result.hh"
#include "store/row_versions.hh"

namespace tidemarrow::commands {

inline Result<std::optional<std::vector<db::RowVersion>>> row_versions_of(
    const dispatch::Context& ctx, std::optional<std::vector<dispatch::TextPair>> pairs) {
  if (!pairs) {
    if (ctx.row_versions == dispatch::RowVersions::Required) {
      return make_error(std::string(db::kTimelineChangedMeanwhile));
    }
    return std::optional<std::vector<db::RowVersion>>{};
  }
  std::vector<db::RowVersion> versions;
  versions.reserve(pairs->size());
  for (dispatch::TextPair& pair : *pairs) {
    versions.push_back({std::move(pair.first), pair.second.value_or(std::string())});
  }
  return std::optional<std::vector<db::RowVersion>>(std::move(versions));
}

}  // namespace tidemarrow::commands
