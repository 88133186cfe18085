#pragma once
// Versions of timeline rows, for pages that send whole rows back.
//
// A row's version names exactly the stored content a page was shown: the
// slots of the row that end at or after the snapshot's history cut. It is
// the cut itself and a hash of those slots, "<cut ms>:<16 hex digits>", so
// a version stays comparable after midnight has moved the cut on: the
// check hashes the stored row again from the cut the version names. Any
// change to a shown slot of the row, by whatever command, changes the
// version; no write has to remember to bump anything.
//
// A write that carries versions is checked before it writes: every row it
// would change must be listed, at its current version. A write that
// carries none is not checked (the command line, older pages).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kTimelineChangedMeanwhile =
    "Someone else changed this timeline meanwhile; it has been reloaded";

// One row id and the version the caller's edit was based on.
struct RowVersion {
  std::string row_id;
  std::string version;
  bool operator==(const RowVersion&) const = default;
};

// The version of a row whose shown slots (any order) are `slots`, shown
// from the cut `cut_ms` (zoned milliseconds).
std::string row_version(ZonedMs cut_ms, const std::vector<const Slot*>& slots);

// The versions of two rows at once, each the one row_version gives: a
// version's hash is a chain of multiplications, byte after byte, and two
// independent chains share the time each multiplication waits for.
std::array<std::string, 2> row_versions(ZonedMs cut_ms, const std::vector<const Slot*>& first,
                                        const std::vector<const Slot*>& second);

// Fills in the version of every row of `rows` from the loaded slots of
// the snapshot (stored values, all of them ending at or after the cut).
void set_row_versions(std::vector<PersonRow>& rows, const std::vector<Slot>& slots, ZonedMs cut_ms);

// The row's version as stored now, shown from `cut_ms`.
Result<std::string> stored_row_version(Connection& conn, std::string_view row_id, ZonedMs cut_ms);

// Refuses with kTimelineChangedMeanwhile unless every row of `touched`
// (repeats and empty ids are passed over) is listed in `based_on` at its
// stored version. The caller holds the lock; nothing is written.
Status check_row_versions(Connection& conn, const std::vector<std::string>& touched,
                          const std::vector<RowVersion>& based_on);

// The stored rows of the slots with these ids (ids not stored are passed
// over), for a write that moves or rewrites slots wherever they lie.
Result<std::vector<std::string>> stored_rows_of_slots(Connection& conn, const std::vector<std::string>& slot_ids);

}  // namespace tidemarrow::db
