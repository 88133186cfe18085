/*
 * Orders piece groups and their ids by starts looked up in a row, and finds the spans a piece must
 * avoid while it is placed. Starts are not stored with the groups: piece_start scans the row for
 * an id, and group_start takes the smallest of those results. The sorts use these lookups as keys,
 * read once per item. For placement, is_fixed_obstacle decides slot by slot which spans are
 * collected.
 */
#include "timeline/math/orderings/orderings_pieces.hh"

#include <algorithm>

#include "timeline/math/orderings/orderings_sort.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

using orderings_detail::stable_sort_by_key;

namespace {

ZonedMs piece_start(const std::string& id, const std::vector<Slot>& row) {
  const auto found = std::find_if(row.begin(), row.end(), [&](const Slot& s) { return s.id == id; });
  return found == row.end() ? ZonedMs() : found->start_at;
}

}  // namespace

ZonedMs group_start(const PieceGroup& group, const std::vector<Slot>& row) {
  if (group.piece_ids.empty()) return ZonedMs();
  ZonedMs earliest = piece_start(group.piece_ids.front(), row);
  // An id the row lacks counts as ZonedMs(), so it can decide the minimum for its whole group.
  for (const std::string& id : group.piece_ids) earliest = std::min(earliest, piece_start(id, row));
  return earliest;
}

bool by_earliest_piece_start(const PieceGroup& a, const PieceGroup& b, const std::vector<Slot>& row) {
  return group_start(a, row) < group_start(b, row);
}

void sort_piece_groups_by_first_start(std::vector<PieceGroup>& groups, const std::vector<Slot>& row) {
  stable_sort_by_key(groups, [&](const PieceGroup& g) { return group_start(g, row); });
}

void sort_piece_ids_by_start(std::vector<std::string>& ids, const std::vector<Slot>& row) {
  stable_sort_by_key(ids, [&](const std::string& id) { return piece_start(id, row); });
}

std::vector<const std::string*> collect_group_refs(const std::vector<PieceGroup>& groups) {
  std::vector<const std::string*> refs;
  for (const PieceGroup& group : groups) {
    // The pointers lead into the groups' own strings, so changing `piece_ids` while they are in
    // use can leave them dangling.
    for (const std::string& id : group.piece_ids) refs.push_back(&id);
  }
  return refs;
}

bool is_fixed_obstacle(const Slot& slot, const Slot& piece, const IdSet& moving_ids, const IdSet& settled_ids) {
  if (slot.id == piece.id) return false;
  if (slot.is_offline()) return false;
  if (!slot.is_fixed()) return false;
  // A fixed slot outside the merge blocks at once. One that is moving blocks only after its id is
  // in `settled_ids`, since until then its place may still change.
  return !is_listed(moving_ids, slot.id) || is_listed(settled_ids, slot.id);
}

std::vector<Span> collect_filtered_spans(const std::vector<Slot>& row, const Slot& piece, const IdSet& moving_ids,
                                         const IdSet& settled_ids) {
  std::vector<Span> spans;
  for (const Slot& slot : row) {
    if (!is_fixed_obstacle(slot, piece, moving_ids, settled_ids)) continue;
    spans.push_back(Span{slot.start_at, saturating_add(slot.start_at, slot.duration_ms)});
  }
  return spans;
}

std::vector<PieceGroup> collect_values_for_key(const std::vector<PieceGroupEntry>& entries,
                                               const std::string& row_id) {
  std::vector<PieceGroup> groups;
  for (const PieceGroupEntry& entry : entries) {
    if (entry.row_id == row_id) groups.push_back(entry.group);
  }
  return groups;
}

}  // namespace tidemarrow
