#pragma once
// Whom a snapshot is narrowed for, as the call's session says: nothing = no
// sign-in stands behind the call (the whole snapshot), "" = nobody (an empty
// one), else the person's id. Every operation that answers a snapshot takes
// it from its caller; none reads it from anywhere else.

#include <optional>
#include <string_view>

namespace tidemarrow::db {

using SnapshotViewer = std::optional<std::string_view>;
inline constexpr SnapshotViewer kWholeSnapshot = std::nullopt;

}  // namespace tidemarrow::db
