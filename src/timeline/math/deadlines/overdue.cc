#include "timeline/math/deadlines/overdue.hh"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/orderings/orderings_spans.hh"
#include "timeline/math/pass/scheduling_pass_rejoin.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

bool is_pending_or_return(const Slot& s) {
  return s.status == SlotStatus::Pending || s.status == SlotStatus::Return;
}

Slot make_overdue_record(const Slot& piece, std::string id) {
  Slot record = clone_slot(piece);
  record.id = std::move(id);
  record.status = SlotStatus::Missed;
  record.missed = 0;
  record.locked = false;
  record.estimate = false;
  record.part_of.clear();
  return record;
}

// What one call knows about the row's tasks before anything moves.
class RowState {
 public:
  RowState(const std::vector<Slot>& row, ZonedMs now_ms) : now_(now_ms) {
    for (const Slot& s : row) {
      if (s.locked) continue;
      const Span span = slot_span(s);
      if (s.status == SlotStatus::Started ||
          (is_pending_or_return(s) && span.start < now_ && now_ < span.end)) {
        in_progress_.insert(s.task_id());
      }
    }
    for (const Slot& s : row) {
      if (!is_active_status(s.status) || s.is_offline()) continue;
      const ZonedMs deadline = deadline_ms_of(s);
      auto [it, fresh] = deadlines_.try_emplace(s.task_id(), deadline);
      if (!fresh) it->second = std::min(it->second, deadline);
    }
  }

  // Unlocked pending or return work whose time is over, of a task nobody
  // is working on.
  bool is_unfinished_past(const Slot& s) const {
    return !s.locked && is_pending_or_return(s) && slot_span(s).end <= now_ &&
           !in_progress_.contains(s.task_id());
  }

  // A real deadline at or before now.
  bool deadline_passed(const std::string& task_id) const {
    const auto it = deadlines_.find(task_id);
    return it != deadlines_.end() && it->second != kNoDeadline && it->second <= now_;
  }

  // The record's task still has work and is no longer due by now.
  bool record_is_stale(const std::string& base_id) const {
    const auto it = deadlines_.find(base_id);
    return it != deadlines_.end() && (it->second == kNoDeadline || it->second > now_);
  }

 private:
  ZonedMs now_;
  IdSet in_progress_;
  std::unordered_map<std::string, ZonedMs> deadlines_;
};

}  // namespace

std::optional<std::string> overdue_base_id(const Slot& slot) {
  if (slot.status != SlotStatus::Missed) return std::nullopt;
  const std::size_t at = slot.id.rfind(kOverdueIdMark);
  if (at == std::string::npos) return std::nullopt;
  return slot.id.substr(0, at);
}

RowWithLateTasks mark_overdue_pieces(const TeamCalendar& cal, std::vector<Slot> row, ZonedMs now_ms) {
  if (row.empty()) return {};
  const std::string person = row.front().assignee_id;
  const RowState state(row, now_ms);

  IdSet ids_in_use;
  for (const Slot& s : row) ids_in_use.insert(s.id);

  // First pass: drop stale records, record the misses.
  std::vector<Slot> records;
  std::vector<Slot> kept;
  IdSet overdue;
  // Tasks that carry an overdue record count as overdue when the work is
  // ordered, also on a later run that finds nothing new: otherwise a second
  // run would reorder what the first one laid out.
  IdSet overdue_for_order;
  for (Slot& s : row) {
    if (const auto base = overdue_base_id(s)) {
      if (state.record_is_stale(*base)) continue;
      overdue_for_order.insert(*base);
    }
    if (state.is_unfinished_past(s) && state.deadline_passed(s.task_id())) {
      std::string id = s.task_id() + std::string(kOverdueIdMark) + std::to_string(s.start_at.ms());
      if (ids_in_use.insert(id).second) records.push_back(make_overdue_record(s, std::move(id)));
      overdue.insert(s.task_id());
    }
    kept.push_back(std::move(s));
  }
  overdue_for_order.insert(overdue.begin(), overdue.end());

  IdSet replan = overdue;
  for (const Slot& s : kept) {
    if (state.is_unfinished_past(s)) replan.insert(s.task_id());
  }
  IdSet started;
  for (const Slot& s : kept) {
    if (!s.locked && is_active_status(s.status) && s.start_at < now_ms && !replan.contains(s.task_id())) {
      started.insert(s.task_id());
    }
  }

  // Second pass: what stays and what is laid again.
  std::vector<Slot> fixed = std::move(records);
  std::vector<std::string> group_order;
  std::unordered_map<std::string, std::vector<Slot>> groups;
  for (Slot& s : kept) {
    bool relay = false;
    if (s.locked || !is_active_status(s.status) || s.is_offline()) {
      relay = false;
    } else if (replan.contains(s.task_id())) {
      relay = true;
    } else if (const ZonedMs start = s.start_at; start < now_ms) {
      relay = false;
    } else if (!is_day_off(cal, person, day_window_ms(cal, person, start).day)) {
      relay = true;
    } else {
      // Future work on a day off stays unless its task is already under way.
      relay = started.contains(s.task_id());
    }
    if (!relay) {
      fixed.push_back(std::move(s));
      continue;
    }
    std::string task_id = s.task_id();
    auto [it, fresh] = groups.try_emplace(task_id);
    if (fresh) group_order.push_back(std::move(task_id));
    it->second.push_back(std::move(s));
  }

  std::vector<TaskBundle> bundles;
  bundles.reserve(group_order.size());
  for (const std::string& task_id : group_order) {
    bundles.push_back(make_task_bundle(task_id, std::move(groups[task_id])));
  }
  sort_by_membership_rank(bundles, started, overdue_for_order);

  std::vector<Span> cutting;
  std::vector<Span> skipped;
  for (const Slot& f : fixed) (blocks_placement(f) ? cutting : skipped).push_back(slot_span(f));

  IdSet used;
  for (const Slot& f : fixed) used.insert(f.id);
  for (const TaskBundle& b : bundles) {
    for (const Slot& p : b.pieces) used.insert(p.id);
  }

  RowWithLateTasks result;
  std::vector<Slot> out = std::move(fixed);
  ZonedMs cursor = ceil_to_quantum(now_ms);
  for (const TaskBundle& b : bundles) {
    std::vector<Span> laid = fit_whole_length(cal, person, cursor, b.length_ms, cutting, skipped, DaysOff::Respect);
    if (laid.empty()) {
      laid = current_piece_spans(b);
    } else {
      cursor = laid.back().end;
      if (cursor > b.deadline_ms) result.late_task_ids.push_back(b.task_id);
    }
    append_laid_pieces(b, laid, used, MissedCount::Reset, out);
  }
  result.slots = merge_touching_pieces(std::move(out));
  return result;
}

}  // namespace tidemarrow
