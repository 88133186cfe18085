#include "store/slot_field_updates.hh"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/json/write.hh"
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

using StatementTexts = std::array<std::string, 1U << kSavedFieldCount>;

// For each set of fields, the statement for one slot ("UPDATE slots SET
// <column> = ?1, ... WHERE id = ?<n>") and the one for many, whose ?1 is
// a JSON array holding for each slot an array of its rowid and the values
// in the order of the columns. Built once; the statement cache keeps one
// prepared statement per text.
struct UpdateTexts {
  StatementTexts one;
  StatementTexts many;
};

const UpdateTexts& update_texts() {
  static const UpdateTexts texts = [] {
    UpdateTexts out;
    for (unsigned set = 1; set < out.one.size(); ++set) {
      std::string one = "UPDATE slots SET ";
      std::string many = "UPDATE slots SET ";
      int n = 0;
      for (unsigned k = 0; k < kSavedFieldCount; ++k) {
        if ((set & (1U << k)) == 0) continue;
        if (n > 0) {
          one += ", ";
          many += ", ";
        }
        ++n;
        one += std::string(kSavedColumns[k]) + " = ?" + std::to_string(n);
        many += std::string(kSavedColumns[k]) + " = j.value ->> " + std::to_string(n);
      }
      one += " WHERE id = ?" + std::to_string(n + 1);
      many += " FROM json_each(?1) AS j WHERE slots.rowid = j.value ->> 0";
      out.one[set] = std::move(one);
      out.many[set] = std::move(many);
    }
    return out;
  }();
  return texts;
}

Status update_one(Connection& conn, unsigned fields, const Slot& s) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(update_texts().one[fields]));
  int parameter = 0;
  const auto bind = [&](const auto& value) { return stmt.bind(++parameter, value); };
  if (fields & kSortOrder) TRY(bind(s.sort_order));
  if (fields & kStartAt) TRY(bind(stored_time_text(s.start_at)));
  if (fields & kEndAt) TRY(bind(stored_time_text(s.end_at)));
  if (fields & kDuration) TRY(bind(s.duration_ms.ms()));
  if (fields & kAssignee) TRY(bind(s.assignee_id));
  if (fields & kPartOf) TRY(bind(s.part_of));
  if (fields & kMissed) TRY(bind(s.missed));
  if (fields & kStatus) TRY(bind(status_name(s.status)));
  if (fields & kDelta) TRY(bind(s.delta));
  TRY(bind(s.id));
  return stmt.run();
}

// Whether a text reads back from a JSON string exactly as it is: plain
// printable ASCII, which SQLite's JSON functions give back byte for byte.
bool plain_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

bool plain_texts(unsigned fields, const Slot& s) {
  return (!(fields & kAssignee) || plain_text(s.assignee_id)) &&
         (!(fields & kPartOf) || plain_text(s.part_of)) && (!(fields & kDelta) || plain_text(s.delta));
}

void append_values(std::string& out, unsigned fields, std::int64_t rowid, const Slot& s) {
  out += '[';
  out += std::to_string(rowid);
  const auto number = [&](std::int64_t v) {
    out += ',';
    out += std::to_string(v);
  };
  const auto text = [&](std::string_view v) {
    out += ',';
    json::append_string(out, v);
  };
  if (fields & kSortOrder) number(s.sort_order);
  if (fields & kStartAt) text(stored_time_text(s.start_at));
  if (fields & kEndAt) text(stored_time_text(s.end_at));
  if (fields & kDuration) number(s.duration_ms.ms());
  if (fields & kAssignee) text(s.assignee_id);
  if (fields & kPartOf) text(s.part_of);
  if (fields & kMissed) number(s.missed);
  if (fields & kStatus) text(status_name(s.status));
  if (fields & kDelta) text(s.delta);
  out += ']';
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
  std::string values;
  for (std::size_t i = 0; i < waiting.size();) {
    const unsigned fields = waiting[i].fields;
    std::size_t end = i;
    values = "[";
    std::size_t together = 0;
    for (; end < waiting.size() && waiting[end].fields == fields; ++end) {
      const Slot& s = *waiting[end].slot;
      if (!waiting[end].rowid || !plain_texts(fields, s)) {
        TRY(update_one(conn, fields, s));
        continue;
      }
      if (together++ > 0) values += ',';
      append_values(values, fields, *waiting[end].rowid, s);
    }
    values += ']';
    if (together == 1) {
      // One slot: the plain statement, with its values bound.
      for (std::size_t k = i; k < end; ++k) {
        if (waiting[k].rowid && plain_texts(fields, *waiting[k].slot)) TRY(update_one(conn, fields, *waiting[k].slot));
      }
    } else if (together > 1) {
      TRY(conn.execute(update_texts().many[fields], values));
    }
    i = end;
  }
  return {};
}

}  // namespace tidemarrow::db
