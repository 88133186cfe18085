#include "store/save_slots.hh"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/process_cores.hh"
#include "base/time_text.hh"
#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/row_store.hh"
#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_day_parts.hh"
#include "timeline/math/orderings/orderings_slots.hh"
#include "timeline/math/pass/overlap.hh"
#include "timeline/math/pass/rows_laying.hh"
#include "timeline/math/pass/scheduling_pass.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kRewritePlainFields =
    "UPDATE slots SET\n"
    "  sort_order = ?1,\n"
    "  status = ?2,\n"
    "  title = ?3,\n"
    "  description = ?4,\n"
    "  duration_ms = ?5,\n"
    "  start_at = COALESCE(?6, start_at),\n"
    "  end_at = COALESCE(?7, end_at),\n"
    "  locked = ?9\n"
    "WHERE id = ?8";

constexpr std::string_view kStoredTimes = "SELECT start_at, end_at FROM slots WHERE id = ?1";

// A slot's stored start and end, where they read.
struct StoredTimes {
  std::optional<ZonedMs> start;
  std::optional<ZonedMs> end;
};

Result<StoredTimes> read_stored_times(const Statement& row) {
  StoredTimes out;
  if (auto text = row.text_view(0); text.ok()) out.start = read_zoned_text(*text);
  if (auto text = row.text_view(1); text.ok()) out.end = read_zoned_text(*text);
  return out;
}

// The stored slots a re-lay read, looked up by id, to tell which of its
// writes would store what is already there.
class StoredSlots {
 public:
  explicit StoredSlots(const std::vector<std::vector<Slot>>& rows) {
    for (const auto& row : rows) add(row);
  }
  explicit StoredSlots(const std::vector<Slot>& row) { add(row); }

  // Whether storing `listed` as the row's content would change nothing:
  // the row holds exactly those slots, each with the fields a save writes.
  bool holds_row(std::string_view row_id, const std::vector<Slot>& listed) const {
    const auto count = in_row_.find(row_id);
    if ((count == in_row_.end() ? 0 : count->second) != listed.size()) return false;
    return std::all_of(listed.begin(), listed.end(), [&](const Slot& s) {
      const auto found = by_id_.find(s.id);
      if (found == by_id_.end()) return false;
      const Slot& was = *found->second;
      return was.row_id == row_id && was.sort_order == s.sort_order && was.start_at == s.start_at &&
             was.end_at == s.end_at && was.duration_ms == s.duration_ms && was.assignee_id == s.assignee_id &&
             was.part_of == s.part_of && was.missed == s.missed && was.status == s.status && was.delta == s.delta;
    });
  }

  // The same for a slot without a row, by the fields update_slot_rows
  // writes. A slot that is not stored is written by nobody.
  bool holds_plain_fields(const Slot& s) const {
    const auto found = by_id_.find(s.id);
    if (found == by_id_.end()) return true;
    const Slot& was = *found->second;
    return was.sort_order == s.sort_order && was.status == s.status && was.title == s.title &&
           was.description == s.description && was.duration_ms == s.duration_ms && was.start_at == s.start_at &&
           was.end_at == s.end_at && was.locked == s.locked;
  }

 private:
  void add(const std::vector<Slot>& row) {
    for (const Slot& s : row) {
      by_id_.emplace(s.id, &s);
      if (!s.row_id.empty()) ++in_row_[s.row_id];
    }
  }

  std::unordered_map<std::string_view, const Slot*> by_id_;
  std::unordered_map<std::string_view, std::size_t> in_row_;
};

// More threads than this gain little: the rows are taken one after
// another, and the reading of the slots is on one thread anyway.
constexpr std::size_t kMostLayThreads = 4;

std::size_t count_slots(const std::vector<std::vector<Slot>>& rows) {
  std::size_t n = 0;
  for (const auto& row : rows) n += row.size();
  return n;
}

// The slots ordered by (sortOrder, id), as pointers.
std::vector<const Slot*> in_order_then_id(const std::vector<Slot>& slots) {
  std::vector<const Slot*> ordered;
  ordered.reserve(slots.size());
  for (const Slot& s : slots) ordered.push_back(&s);
  const auto before = [](const Slot* x, const Slot* y) {
    if (x->sort_order != y->sort_order) return x->sort_order < y->sort_order;
    return x->id < y->id;
  };
  if (!std::is_sorted(ordered.begin(), ordered.end(), before)) std::sort(ordered.begin(), ordered.end(), before);
  return ordered;
}

using LayoutKey = std::tuple<std::string_view, std::int64_t, Duration, ZonedMs, ZonedMs>;

std::vector<LayoutKey> layout_keys(const std::vector<Slot>& slots) {
  std::vector<LayoutKey> keys;
  keys.reserve(slots.size());
  for (const Slot& s : slots) keys.emplace_back(s.id, s.sort_order, s.duration_ms, s.start_at, s.end_at);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

Status check_slot_end(ZonedMs start, Duration length) {
  if (span_end(start, length) > kLatestSlotTime) return make_error(std::string(kEndsAfterLastYear));
  return {};
}

Status check_slot_ends(const std::vector<Slot>& slots) {
  for (const Slot& s : slots) {
    if (s.start_at > kLatestSlotTime || s.end_at > kLatestSlotTime) return make_error(std::string(kEndsAfterLastYear));
  }
  return {};
}

bool same_layout(const std::vector<Slot>& a, const std::vector<Slot>& b) {
  if (a.size() != b.size()) return false;
  // A row laid out as stored holds the same slots in the same (sortOrder,
  // id) order: two lists equal slot by slot in that order are equal as
  // sets, with no key made. Only when they are not (or ids repeat) are the
  // keys compared.
  const auto same_place = [](const Slot* x, const Slot* y) {
    return x->sort_order == y->sort_order && x->duration_ms == y->duration_ms && x->start_at == y->start_at &&
           x->end_at == y->end_at && x->id == y->id;
  };
  const std::vector<const Slot*> in_a = in_order_then_id(a);
  const std::vector<const Slot*> in_b = in_order_then_id(b);
  if (std::equal(in_a.begin(), in_a.end(), in_b.begin(), same_place)) return true;
  return layout_keys(a) == layout_keys(b);
}

Result<std::vector<Slot>> save_slots_listed(Connection& conn, std::string_view row_id, const std::vector<Slot>& slots,
                                            const RowAsStored& as_stored, const UtcClock& clock) {
  TRY(check_slot_ends(slots));
  std::vector<Slot> listed = label_day_parts(conn.calendar(), slots);
  TRY(check_no_overlap(listed));
  TRY(store_row_content(conn, row_id, listed, as_stored));
  TRY(touch_updated_at(conn, clock));
  return listed;
}

Status save_slots(Connection& conn, std::string_view row_id, const std::vector<Slot>& slots, const UtcClock& clock) {
  TRY(check_slot_ends(slots));
  const std::vector<Slot> listed = label_day_parts(conn.calendar(), slots);
  TRY(check_no_overlap(listed));
  TRY_ASSIGN(const RowAsStored as_stored, read_row_as_stored(conn, row_id));
  TRY(store_row_content(conn, row_id, listed, as_stored));
  return touch_updated_at(conn, clock);
}

Status save_slots(Connection& conn, std::string_view row_id, const std::vector<Slot>& slots,
                  const RowAsStored& as_stored, const UtcClock& clock) {
  TRY(save_slots_listed(conn, row_id, slots, as_stored, clock));
  return {};
}

Status update_slot_rows(Connection& conn, const std::vector<Slot>& slots, const UtcClock& clock) {
  TRY_ASSIGN(Transaction tx, Transaction::begin_or_nest(conn));
  for (const Slot& s : slots) {
    // A time that keeps its value keeps its stored text.
    TRY_ASSIGN(const std::optional<StoredTimes> was, conn.query_optional(kStoredTimes, read_stored_times, s.id));
    const auto text_of = [](ZonedMs now, const std::optional<ZonedMs>& stored) -> std::optional<std::string> {
      if (stored && *stored == now) return std::nullopt;
      return stored_time_text(now);
    };
    TRY(conn.execute(kRewritePlainFields, s.sort_order, status_name(s.status), s.title, s.description,
                     s.duration_ms.ms(), text_of(s.start_at, was ? was->start : std::nullopt),
                     text_of(s.end_at, was ? was->end : std::nullopt), s.id, s.locked ? 1 : 0));
  }
  TRY(touch_updated_at(conn, clock));
  return commit_transaction(tx);
}

Status relayout_and_save(Connection& conn, const UtcClock& clock) {
  TRY(relayout_and_save_keeping_read(conn, clock));
  return {};
}

bool relay_leaves_stored(const TeamCalendar& cal, const RelaidGroup& group) {
  const StoredSlots before(group.stored);
  std::map<std::string_view, std::vector<Slot>> by_row;
  for (const Slot& s : group.laid) {
    if (s.row_id.empty()) {
      if (!before.holds_plain_fields(s)) return false;
    } else {
      // A group is mostly one row: its list is sized once, not grown
      // slot by slot.
      auto [row, first] = by_row.try_emplace(s.row_id);
      if (first) row->second.reserve(group.laid.size());
      row->second.push_back(s);
    }
  }
  for (auto& [row_id, row] : by_row) {
    const std::vector<Slot> listed = label_day_parts(cal, std::move(row));
    if (!check_no_overlap(listed).ok() || !before.holds_row(row_id, listed)) return false;
  }
  return true;
}

Status store_relaid_groups(Connection& conn, std::vector<RelaidGroup> groups, const UtcClock& clock) {
  // Every row is stored as laid out, but a row whose stored fields already
  // hold exactly what its save would write is left alone: rewriting it
  // would store the same values and yet tell the kept timeline, through
  // the change log, that the row changed.
  std::vector<std::vector<Slot>> stored_rows;
  stored_rows.reserve(groups.size());
  for (RelaidGroup& g : groups) stored_rows.push_back(std::move(g.stored));
  const StoredSlots before(stored_rows);
  std::map<std::string, std::vector<Slot>> by_row;
  std::vector<Slot> rowless;
  for (RelaidGroup& g : groups) {
    for (Slot& s : g.laid) {
      if (s.row_id.empty()) {
        if (!before.holds_plain_fields(s)) rowless.push_back(std::move(s));
      } else {
        by_row[s.row_id].push_back(std::move(s));
      }
    }
  }

  bool stored_any = false;
  {
    TRY_ASSIGN(Transaction tx, Transaction::begin_or_nest(conn));
    for (auto& [row_id, row] : by_row) {
      const std::vector<Slot> listed = label_day_parts(conn.calendar(), std::move(row));
      TRY(check_no_overlap(listed));
      if (before.holds_row(row_id, listed)) continue;
      TRY_ASSIGN(const RowAsStored as_stored, read_row_as_stored(conn, row_id));
      TRY(store_row_content(conn, row_id, listed, as_stored));
      stored_any = true;
    }
    if (stored_any) TRY(touch_updated_at(conn, clock));
    TRY(commit_transaction(tx));
  }
  // A move always changes a row or a rowless slot, so "updated_at" moves
  // exactly when a save of every row would move it.
  if (!rowless.empty() || !stored_any) TRY(update_slot_rows(conn, rowless, clock));
  return {};
}

Result<std::optional<std::vector<Slot>>> relayout_and_save_keeping_read(Connection& conn, const UtcClock& clock) {
  RowLayThreads threads;
  threads.count = std::min(process_cores(), kMostLayThreads);
  return relayout_and_save_keeping_read(conn, threads, clock);
}

Result<std::optional<std::vector<Slot>>> relayout_and_save_keeping_read(Connection& conn, const RowLayThreads& threads,
                                                                        const UtcClock& clock) {
  TRY_ASSIGN(std::vector<std::vector<Slot>> stored_rows, all_slots_by_row(conn));

  // Each row is compared with its own layout: a row keeps its slots' ids, so
  // the whole timeline is unchanged exactly when every row is. Most reads
  // find nothing moved, so a row's layout is let go once it is compared:
  // the laid rows are kept only from the first row that moved on. A row
  // laid with no hole open that opened none is laid again the same way
  // (with no hole open) should the rows be stored after all; a row laid
  // among open holes is kept, as its lay-out may have changed them.
  std::vector<std::optional<std::vector<Slot>>> laid_rows(stored_rows.size());
  bool moved = false;
  {
    // The rows are laid on a few threads, but taken one after another, as
    // one thread lays them; the pieces are named apart here, on the
    // connection's thread, in row order.
    const std::shared_ptr<const TeamCalendar> cal = conn.shared_calendar();
    RowsLaying laying(*cal, conn.open_holes(), threads.worth_for(count_slots(stored_rows), stored_rows.size()));
    for (std::size_t i = 0; i < stored_rows.size(); ++i) laying.lay_ahead(i, stored_rows[i]);
    for (std::size_t i = 0; i < stored_rows.size(); ++i) {
      const bool among_holes = !conn.open_holes().empty();
      std::vector<Slot> laid = laying.take(i, stored_rows[i], conn.open_holes());
      TRY(name_pieces_apart(conn, laid));
      if (!moved && !same_layout(stored_rows[i], laid)) moved = true;
      if (moved || among_holes || !conn.open_holes().empty()) {
        laid_rows[i] = std::move(laid);
      } else {
        laying.let_go(std::move(laid));
      }
    }
  }
  if (!moved) {
    std::vector<Slot> unchanged;
    unchanged.reserve(count_slots(stored_rows));
    for (std::vector<Slot>& row : stored_rows) {
      std::move(row.begin(), row.end(), std::back_inserter(unchanged));
      std::vector<Slot>().swap(row);
    }
    return std::optional<std::vector<Slot>>(std::move(unchanged));
  }
  std::vector<RelaidGroup> groups;
  groups.reserve(stored_rows.size());
  for (std::size_t i = 0; i < stored_rows.size(); ++i) {
    if (!laid_rows[i]) {
      OpenHoles none;
      laid_rows[i] = schedule_in_order(conn.calendar(), none, stored_rows[i]);
      TRY(name_pieces_apart(conn, *laid_rows[i]));
    }
    groups.push_back(RelaidGroup{std::move(stored_rows[i]), std::move(*laid_rows[i])});
  }
  TRY(store_relaid_groups(conn, std::move(groups), clock));
  return std::optional<std::vector<Slot>>();
}

Status replan_row(Connection& conn, std::string_view row_id, const std::vector<std::string>& pinned_ids,
                  const UtcClock& clock) {
  // One read serves the pass and the save over it.
  TRY_ASSIGN(RowRead read, read_row(conn, row_id));
  sort_slots_by_start_then_order(read.slots);
  return save_slots(conn, row_id, schedule_rows(conn.calendar(), conn.open_holes(), std::move(read.slots), pinned_ids),
                    read.as_stored, clock);
}

}  // namespace tidemarrow::db
