#include "timeline/math/slots/task_completion.hh"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "timeline/math/orderings/orderings_keys.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/deadlines/replan_from.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {

namespace {

Slot* first_with_id(std::vector<Slot>& row, const std::string& id) {
  const auto found = std::find_if(row.begin(), row.end(), [&](const Slot& s) { return s.id == id; });
  return found == row.end() ? nullptr : &*found;
}

// A piece marked missed (the `missed` mark 1) has kept its place earlier and
// is not laid again; an id the row lacks has nothing to lay.
std::vector<std::string> ids_to_lay(const std::vector<std::string>& ids, std::vector<Slot>& row, IdSet& placed) {
  std::vector<std::string> left;
  for (const std::string& id : ids) {
    const bool marked_missed =
        std::any_of(row.begin(), row.end(), [&](const Slot& s) { return s.id == id && s.missed == 1; });
    if (marked_missed) {
      placed.insert(id);
    } else if (first_with_id(row, id) != nullptr) {
      left.push_back(id);
    }
  }
  return left;
}

// The earliest piece takes the summed length and the comments of the others,
// which leave the row.
void fold_into_first(std::vector<std::string>& ids, std::vector<Slot>& row, PieceMerge& merge) {
  const IdSet group(ids.begin(), ids.end());
  const IdSet folded(ids.begin() + 1, ids.end());
  Duration total;
  for (const Slot& s : row) {
    if (group.contains(s.id)) total = saturating_add(total, s.duration_ms);
  }
  for (auto id = ids.begin() + 1; id != ids.end(); ++id) {
    merge.comment_moves.push_back({*id, ids.front()});
    merge.removed_ids.push_back(*id);
  }
  std::erase_if(row, [&](const Slot& s) { return folded.contains(s.id); });
  for (Slot& s : row) {
    if (s.id != ids.front()) continue;
    s.duration_ms = total;
    s.part_of.clear();
  }
  ids.resize(1);
}

// Where the last piece of a task in progress is laid to end: at the
// completion, but never before a quarter hour of it has passed. Work
// completed within its first quarter hour, or before its planned start,
// counts as that quarter: the completion rounded to the grid would otherwise
// end the piece at or before its start, and the piece would be laid with its
// whole planned length before the work began. The page shows the same.
ZonedMs worked_until(const Slot& piece, ZonedMs at_ms) {
  return std::max(at_ms, saturating_add(piece.start_at, kOneQuantum));
}

}  // namespace

std::string task_key(const Slot& slot) {
  return slot.row_id + "|" + (slot.is_linked() ? slot.asana_gid : slot.task_id());
}

std::vector<std::vector<Slot>> group_task_pieces(std::vector<Slot> slots) {
  std::vector<std::vector<Slot>> buckets;
  std::unordered_map<std::string, std::size_t> bucket_of;
  for (Slot& slot : slots) {
    const auto [entry, is_new] = bucket_of.try_emplace(task_key(slot), buckets.size());
    if (is_new) buckets.emplace_back();
    buckets[entry->second].push_back(std::move(slot));
  }
  return buckets;
}

TaskCompletion plan_task_completion(std::vector<Slot> pieces, ZonedMs at_ms) {
  TaskCompletion completion;
  sort_slots_by_start(pieces);
  if (pieces.empty()) return completion;
  completion.comments_to = pieces.front().id;
  completion.group.in_progress =
      std::any_of(pieces.begin(), pieces.end(), [](const Slot& s) { return s.status == SlotStatus::Started; });
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Slot& piece = pieces[i];
    if (i == 0 || piece.start_at < at_ms) {
      piece.status = SlotStatus::Done;
      completion.group.piece_ids.push_back(piece.id);
      completion.done.push_back(std::move(piece));
    } else {
      completion.removed_ids.push_back(piece.id);
    }
  }
  return completion;
}

PieceMerge plan_piece_merge(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> row, const std::vector<PieceGroup>& groups,
                            ZonedMs at_ms) {
  PieceMerge merge;
  IdSet moving;
  for (const std::string* id : collect_group_refs(groups)) moving.insert(*id);
  IdSet placed;
  std::optional<ZonedMs> earliest_day;

  std::vector<PieceGroup> ordered = groups;
  sort_piece_groups_by_first_start(ordered, row);

  for (PieceGroup& group : ordered) {
    sort_piece_ids_by_start(group.piece_ids, row);
    std::vector<std::string> ids = ids_to_lay(group.piece_ids, row, placed);
    if (ids.empty()) continue;

    const bool holds_locked = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
      return first_with_id(row, id)->locked;
    });
    // Folding into or away a locked piece would move work the user pinned.
    const bool apart = group.in_progress || holds_locked;
    if (!apart && ids.size() >= 2) fold_into_first(ids, row, merge);

    for (std::size_t i = 0; i < ids.size(); ++i) {
      Slot* piece = first_with_id(row, ids[i]);
      if (piece == nullptr) continue;
      if (piece->locked) {
        placed.insert(ids[i]);
        continue;
      }
      const std::vector<Span> obstacles = collect_filtered_spans(row, *piece, moving, placed);
      Span span;
      if (apart && i + 1 < ids.size()) {
        const ZonedMs start = piece->start_at;
        span = Span{start, saturating_add(start, piece->duration_ms)};
      } else if (apart) {
        span = snap_piece_span(*piece, worked_until(*piece, at_ms), obstacles);
      } else {
        // Laid from a start after the instant, the piece is given its own
        // rounded length ending at the rounded instant.
        Slot after = *piece;
        after.start_at = saturating_add(at_ms, kOneDay);
        span = snap_piece_span(after, at_ms, obstacles);
      }
      const ZonedMs day = day_start_of(span.start);
      earliest_day = earliest_day ? std::min(*earliest_day, day) : day;
      for (Slot& s : row) {
        if (s.id == ids[i]) s = place_slot(s, span.start, span.length());
      }
      placed.insert(ids[i]);
    }
  }

  if (earliest_day) merge.row = replan_row_from(cal, holes, std::move(row), *earliest_day);
  return merge;
}

}  // namespace tidemarrow
