#pragma once
// The orders and list steps of merging a completed task's pieces: groups of
// piece ids ordered by their earliest piece, a group's ids by start, the ids
// that move in a merge, the fixed obstacles of one piece's placement, and a
// row's groups picked out of a list of entries.
//
// A piece's start is the `startAt` of the first slot of the row list with
// that id; it is 0 when no slot has the id or its start does not read.

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// The done pieces of one completed task in one row.
struct PieceGroup {
  std::vector<std::string> piece_ids;
  // A piece of the task had been started: its done pieces stay apart and
  // only the last is laid to end at the completion.
  bool in_progress = false;
  bool operator==(const PieceGroup&) const = default;
};
using TaskPieceGroup = PieceGroup;

// One row's group among the groups of several rows.
struct PieceGroupEntry {
  std::string row_id;
  PieceGroup group;
};

// The smallest piece start of the group's ids; 0 for a group without ids.
ZonedMs group_start(const PieceGroup& group, const std::vector<Slot>& row);

// Group a before group b: a smaller group start.
bool by_earliest_piece_start(const PieceGroup& a, const PieceGroup& b, const std::vector<Slot>& row);
// Stable: groups with equal starts keep their order.
void sort_piece_groups_by_first_start(std::vector<PieceGroup>& groups, const std::vector<Slot>& row);

// One group's ids by piece start, stable.
void sort_piece_ids_by_start(std::vector<std::string>& ids, const std::vector<Slot>& row);

// References to every id of every group, group after group; an id in two
// groups stands twice. The groups must outlive the result.
std::vector<const std::string*> collect_group_refs(const std::vector<PieceGroup>& groups);

// Whether `slot` stands in the way of `piece` while it is laid: another
// slot, not Offline, fixed (locked, done, blocked, reserved or missed), and
// either not moving in this merge or already settled.
bool is_fixed_obstacle(const Slot& slot, const Slot& piece, const IdSet& moving_ids, const IdSet& settled_ids);

// The spans (start, start + durationMs, no minimum length) of the row's
// slots that is_fixed_obstacle accepts, in row order.
std::vector<Span> collect_filtered_spans(const std::vector<Slot>& row, const Slot& piece, const IdSet& moving_ids,
                                         const IdSet& settled_ids);

// Copies of the groups whose entry names `row_id` exactly, in entry order.
std::vector<PieceGroup> collect_values_for_key(const std::vector<PieceGroupEntry>& entries,
                                               const std::string& row_id);

}  // namespace tidemarrow
