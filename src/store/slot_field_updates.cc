#include "store/slot_field_updates.hh"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <string>
#include <string_view>

#include "store/row_mapping.hh"

namespace tidemarrow::db {
namespace {

// The fields the update of a stored slot writes, one bit each, in the
// order their columns are set.
enum SavedField : unsigned {
  kSortOrder = 1U << 0,
  kStartAt = 1U << 1,
  kEndAt = 1U << 2,
  kDuration = 1U << 3,
  kAssignee = 1U << 4,
  kPartOf = 1U << 5,
  kMissed = 1U << 6,
  kStatus = 1U << 7,
  kDelta = 1U << 8,
};
constexpr unsigned kSavedFieldCount = 9;
constexpr std::array<std::string_view, kSavedFieldCount> kSavedColumns{
    "sort_order", "start_at", "end_at", "duration_ms", "assignee_id", "part_of", "missed", "status", "delta"};

// The fields of `s` that differ from the stored slot `was`: a time by its
// value, so that one that stays keeps its stored text.
unsigned changed_fields(const RowAsStored::Entry& was, const Slot& s) {
  unsigned fields = 0;
  if (was.sort_order != s.sort_order) fields |= kSortOrder;
  if (was.start_at != s.start_at) fields |= kStartAt;
  if (was.end_at != s.end_at) fields |= kEndAt;
  if (was.duration_ms != s.duration_ms) fields |= kDuration;
  if (was.assignee_id != s.assignee_id) fields |= kAssignee;
  if (was.part_of != s.part_of) fields |= kPartOf;
  if (was.missed != s.missed) fields |= kMissed;
  if (was.status != s.status) fields |= kStatus;
  if (was.delta != s.delta) fields |= kDelta;
  return fields;
}

// "UPDATE slots SET <column> = ?1, ... WHERE id = ?<n>", for each set of
// fields: the statement for one slot. Built once; the statement cache keeps
// one prepared statement per text.
const std::array<std::string, 1U << kSavedFieldCount>& one_slot_texts() {
  static const std::array<std::string, 1U << kSavedFieldCount> texts = [] {
    std::array<std::string, 1U << kSavedFieldCount> out;
    for (unsigned set = 1; set < out.size(); ++set) {
      std::string one = "UPDATE slots SET ";
      int n = 0;
      for (unsigned k = 0; k < kSavedFieldCount; ++k) {
        if ((set & (1U << k)) == 0) continue;
        if (n > 0) one += ", ";
        ++n;
        one += std::string(kSavedColumns[k]) + " = ?" + std::to_string(n);
      }
      one += " WHERE id = ?" + std::to_string(n + 1);
      out[set] = std::move(one);
    }
    return out;
  }();
  return texts;
}

// Binds the values of `fields` of `s` in the order of their columns.
template <class Bind>
Status bind_fields(Bind&& bind, unsigned fields, const Slot& s) {
  if (fields & kSortOrder) TRY(bind(s.sort_order));
  if (fields & kStartAt) TRY(bind(stored_time_text(s.start_at)));
  if (fields & kEndAt) TRY(bind(stored_time_text(s.end_at)));
  if (fields & kDuration) TRY(bind(s.duration_ms.ms()));
  if (fields & kAssignee) TRY(bind(s.assignee_id));
  if (fields & kPartOf) TRY(bind(s.part_of));
  if (fields & kMissed) TRY(bind(s.missed));
  if (fields & kStatus) TRY(bind(status_name(s.status)));
  if (fields & kDelta) TRY(bind(s.delta));
  return {};
}

Status update_one(Connection& conn, unsigned fields, const Slot& s) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(one_slot_texts()[fields]));
  int parameter = 0;
  const auto bind = [&](const auto& value) { return stmt.bind(++parameter, value); };
  TRY(bind_fields(bind, fields, s));
  TRY(bind(s.id));
  return stmt.run();
}

// The statement for many slots takes its values as bound parameters of a
// VALUES list, one tuple per slot: its rowid, then the values in the order
// of the columns. Bound values reach the columns as they are, with no text
// to build or parse per slot (a JSON text would be parsed again for each
// value taken from it). A group holds a fixed number of tuples, so that a
// few prepared statements serve every size; the tuples past the slots have
// a NULL rowid, which matches no slot.
constexpr std::size_t kGroupRows = 64;
constexpr std::size_t kSmallGroupRows = 8;

std::string group_update_text(unsigned fields, std::size_t rows) {
  const int per_row = 1 + std::popcount(fields);
  std::string sql = "UPDATE slots SET ";
  int column = 1;
  for (unsigned k = 0; k < kSavedFieldCount; ++k) {
    if ((fields & (1U << k)) == 0) continue;
    if (column > 1) sql += ", ";
    ++column;
    sql += kSavedColumns[k];
    sql += " = v.column";
    sql += std::to_string(column);
  }
  sql += " FROM (VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) sql += ", ";
    sql += '(';
    for (int c = 1; c <= per_row; ++c) {
      if (c > 1) sql += ", ";
      sql += '?';
      sql += std::to_string(static_cast<int>(r) * per_row + c);
    }
    sql += ')';
  }
  sql += ") AS v WHERE slots.rowid = v.column1";
  return sql;
}

struct Grouped {
  const Slot* slot;
  std::int64_t rowid;
};

// Updates the slots of `group` (at most `rows`) by one statement of `rows`
// tuples.
Status update_group(Connection& conn, unsigned fields, std::span<const Grouped> group, std::size_t rows) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(group_update_text(fields, rows)));
  const int per_row = 1 + std::popcount(fields);
  for (std::size_t r = 0; r < rows; ++r) {
    int parameter = static_cast<int>(r) * per_row;
    if (r >= group.size()) {
      TRY(stmt.bind_null(parameter + 1));
      continue;
    }
    const auto bind = [&](const auto& value) { return stmt.bind(++parameter, value); };
    TRY(bind(group[r].rowid));
    TRY(bind_fields(bind, fields, *group[r].slot));
  }
  return stmt.run();
}

// Updates the slots that change `fields` in groups: whole groups first, the
// rest in small ones, or padded into one whole group when small ones would
// take more statements than that saves.
Status update_in_groups(Connection& conn, unsigned fields, std::span<const Grouped> slots) {
  while (slots.size() >= kGroupRows) {
    TRY(update_group(conn, fields, slots.first(kGroupRows), kGroupRows));
    slots = slots.subspan(kGroupRows);
  }
  if (slots.size() > 3 * kSmallGroupRows) return update_group(conn, fields, slots, kGroupRows);
  while (!slots.empty()) {
    const std::size_t n = std::min(slots.size(), kSmallGroupRows);
    TRY(update_group(conn, fields, slots.first(n), kSmallGroupRows));
    slots = slots.subspan(n);
  }
  return {};
}

}  // namespace

void SlotFieldUpdates::add(const Slot& s, const RowAsStored::Entry& was, std::optional<std::int64_t> rowid) {
  const unsigned fields = changed_fields(was, s);
  if (fields != 0) waiting_.push_back(Update{fields, &s, rowid});
}

Status SlotFieldUpdates::flush(Connection& conn) {
  std::vector<Update> waiting;
  waiting.swap(waiting_);
  // The slots are distinct stored slots of one row: the order of their
  // updates changes nothing stored.
  std::stable_sort(waiting.begin(), waiting.end(), [](const Update& a, const Update& b) {
    return a.fields != b.fields ? a.fields < b.fields : a.rowid < b.rowid;
  });
  std::vector<Grouped> grouped;
  for (std::size_t i = 0; i < waiting.size();) {
    const unsigned fields = waiting[i].fields;
    grouped.clear();
    for (; i < waiting.size() && waiting[i].fields == fields; ++i) {
      if (waiting[i].rowid) {
        grouped.push_back(Grouped{waiting[i].slot, *waiting[i].rowid});
      } else {
        TRY(update_one(conn, fields, *waiting[i].slot));
      }
    }
    if (grouped.size() == 1) {
      // One slot: the plain statement.
      TRY(update_one(conn, fields, *grouped.front().slot));
    } else if (grouped.size() > 1) {
      TRY(update_in_groups(conn, fields, grouped));
    }
  }
  return {};
}

}  // namespace tidemarrow::db
