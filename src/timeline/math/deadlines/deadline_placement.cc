#include "timeline/math/deadlines/deadline_placement.hh"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/orderings/orderings_spans.hh"
#include "timeline/math/pass/scheduling_pass_rejoin.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow {
namespace {

constexpr int kFreeMomentSteps = 100'000;
constexpr int kRepairPasses = 1'000;

// Only pending and return work may give way; started work is under way.
bool may_give_way(const Slot& s) {
  return !s.locked && (s.status == SlotStatus::Pending || s.status == SlotStatus::Return);
}

// The first moment from `now` (on the quantum grid) that is on a working day
// and inside no slot of the row.
ZonedMs first_free_moment(const TeamCalendar& cal, const std::string& person, ZonedMs now,
                          const std::vector<Span>& row_spans) {
  ZonedMs m = ceil_to_quantum(now);
  for (int step = 0; step < kFreeMomentSteps; ++step) {
    const DayWindow window = day_window_ms(cal, person, m);
    if (is_day_off(cal, person, window.day)) {
      m = window.next_start;
      continue;
    }
    const auto inside =
        std::find_if(row_spans.begin(), row_spans.end(), [&](const Span& s) { return s.start <= m && m < s.end; });
    if (inside == row_spans.end()) break;
    m = inside->end;
  }
  return m;
}

bool ends_after_deadline(const std::vector<Span>& laid, ZonedMs deadline) {
  return !laid.empty() && laid.back().end > deadline;
}

// The new task followed by the work that gives way to it, and how each
// entry was last laid out.
struct LayingOrder {
  std::vector<TaskBundle> entries;
  // On: the entry starts at its own start unless the work before it reaches
  // past that. Off after a swap: it follows the work before it.
  std::vector<bool> keep_start;
  std::vector<std::vector<Span>> laid;
};

class Layout {
 public:
  Layout(const TeamCalendar& cal, std::string person, ZonedMs start_cursor, std::vector<Span> cutting,
         std::vector<Span> skipped)
      : cal_(cal),
        person_(std::move(person)),
        start_cursor_(start_cursor),
        cutting_(std::move(cutting)),
        skipped_(std::move(skipped)) {}

  // The entries do not block one another except through the cursor.
  void lay_out(LayingOrder& order) const {
    ZonedMs cursor = start_cursor_;
    order.laid.assign(order.entries.size(), {});
    for (std::size_t i = 0; i < order.entries.size(); ++i) {
      const TaskBundle& entry = order.entries[i];
      DaysOff days_off = DaysOff::Respect;
      if (order.keep_start[i] && entry.start_ms && *entry.start_ms >= cursor) {
        cursor = *entry.start_ms;
        // Work the user put on a day off stays there and runs on through it.
        if (is_day_off(cal_, person_, day_window_ms(cal_, person_, cursor).day)) days_off = DaysOff::Ignore;
      }
      std::vector<Span> pieces = fit_whole_length(cal_, person_, cursor, entry.length_ms, cutting_, skipped_, days_off);
      if (!pieces.empty()) {
        cursor = pieces.back().end;
      } else if (entry.start_ms) {
        pieces = current_piece_spans(entry);
      } else {
        pieces = {Span{cursor, saturating_add(cursor, entry.length_ms)}};
        cursor = pieces.back().end;
      }
      order.laid[i] = std::move(pieces);
    }
  }

 private:
  const TeamCalendar& cal_;
  std::string person_;
  ZonedMs start_cursor_;
  std::vector<Span> cutting_;
  std::vector<Span> skipped_;
};

// Swaps a late entry with an earlier one that is due later, until no such
// pair is left; the late entries that no swap can help are returned.
IdSet repair_late_entries(const Layout& layout, LayingOrder& order) {
  IdSet late;
  for (int pass = 0; pass < kRepairPasses; ++pass) {
    std::size_t i = 0;
    while (i < order.entries.size() &&
           (late.contains(order.entries[i].task_id) ||
            !ends_after_deadline(order.laid[i], order.entries[i].deadline_ms))) {
      ++i;
    }
    if (i == order.entries.size()) break;
    if (i > 0 && order.entries[i - 1].deadline_ms > order.entries[i].deadline_ms) {
      std::swap(order.entries[i - 1], order.entries[i]);
      order.keep_start[i - 1] = false;
      order.keep_start[i] = false;
      layout.lay_out(order);
    } else {
      late.insert(order.entries[i].task_id);
    }
  }
  return late;
}

}  // namespace

RowWithLateTasks place_task_by_deadline(const TeamCalendar& cal, std::vector<Slot> row, const Slot& task,
                                        ZonedMs now) {
  const std::string person = task.assignee_id;

  // Fixed slots, and the groups of the tasks that may give way, in the order
  // their first piece appears.
  std::vector<Slot> fixed;
  std::vector<std::string> group_order;
  std::unordered_map<std::string, std::vector<Slot>> groups;
  for (Slot& s : row) {
    if (!may_give_way(s)) {
      fixed.push_back(std::move(s));
      continue;
    }
    std::string task_id = s.task_id();
    auto [it, fresh] = groups.try_emplace(task_id);
    if (fresh) group_order.push_back(std::move(task_id));
    it->second.push_back(std::move(s));
  }

  // A task whose work already began stays where it is.
  std::vector<TaskBundle> bundles;
  for (const std::string& task_id : group_order) {
    TaskBundle bundle = make_task_bundle(task_id, std::move(groups[task_id]));
    if (*bundle.start_ms < now) {
      for (Slot& p : bundle.pieces) fixed.push_back(std::move(p));
    } else {
      bundles.push_back(std::move(bundle));
    }
  }
  sort_by_optional_time_then_text(bundles);

  TaskBundle own = make_task_bundle(task.task_id(), {task});
  own.start_ms.reset();

  auto [later, kept] = partition_by_later_deadline(std::move(bundles), own.deadline_ms);

  std::vector<Span> cutting;
  std::vector<Span> skipped;
  for (const Slot& f : fixed) (blocks_placement(f) ? cutting : skipped).push_back(slot_span(f));
  for (const TaskBundle& b : kept) {
    for (const Slot& p : b.pieces) skipped.push_back(slot_span(p));
  }

  ZonedMs start_cursor = first_free_moment(cal, person, now, collect_busy_spans(fixed, kept, later));
  for (const TaskBundle& b : later) start_cursor = std::min(start_cursor, *b.start_ms);

  IdSet already_late;
  for (const TaskBundle& b : later) {
    if (slot_span(b.pieces.back()).end > b.deadline_ms) already_late.insert(b.task_id);
  }

  LayingOrder order;
  order.entries.push_back(std::move(own));
  order.keep_start.push_back(false);
  for (TaskBundle& b : later) {
    order.entries.push_back(std::move(b));
    order.keep_start.push_back(true);
  }
  const Layout layout(cal, person, start_cursor, std::move(cutting), std::move(skipped));
  layout.lay_out(order);
  const IdSet late = repair_late_entries(layout, order);

  IdSet used;
  for (const Slot& f : fixed) used.insert(f.id);
  for (const auto* list : {&kept, &order.entries}) {
    for (const TaskBundle& b : *list) {
      for (const Slot& p : b.pieces) used.insert(p.id);
    }
  }

  RowWithLateTasks result;
  std::vector<Slot> out = std::move(fixed);
  for (TaskBundle& b : kept) {
    for (Slot& p : b.pieces) out.push_back(std::move(p));
  }
  for (std::size_t i = 0; i < order.entries.size(); ++i) {
    const TaskBundle& entry = order.entries[i];
    if (late.contains(entry.task_id) && !already_late.contains(entry.task_id)) {
      result.late_task_ids.push_back(entry.task_id);
    }
    append_laid_pieces(entry, order.laid[i], used, MissedCount::Keep, out);
  }
  result.slots = merge_touching_pieces(std::move(out));
  return result;
}

}  // namespace tidemarrow
