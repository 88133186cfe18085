#pragma once
// Re-joining and merging the pieces of a task. A task laid out last time in
// several pieces is joined back into one slot before the row is laid out
// again, so today's obstacles decide its cuts, not yesterday's; and pieces
// that end up back to back after a layout become one slot again.

#include <string>
#include <vector>

#include "timeline/types/open_holes.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// Joins the movable pieces of each task into one slot, in row order, unless
// the user's arrangement forbids it: an open hole (of `holes`) behind an
// earlier piece, or another task's movable work starting between the
// pieces. A task with a pinned piece is always joined, at that piece's
// start. Started-inside-Offline slots are never joined.
std::vector<Slot> rejoin_task_parts(std::vector<Slot> slots, const std::vector<std::string>& pinned_ids,
                                    const OpenHoles& holes);

// Sorts by (start, sortOrder), merges touching movable pieces of one task
// into the first of them and renumbers sortOrder 0, 1, 2 ...
std::vector<Slot> merge_touching_pieces(std::vector<Slot> slots);

}  // namespace tidemarrow
