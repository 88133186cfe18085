/*
 * Maps between rows of slots and Slot values. Reading resolves column names to indexes once per
 * statement, reads each row into a SlotRowView whose texts borrow SQLite's memory, and then copies
 * that view into a Slot that owns its strings. The copy has to happen before the statement steps
 * again. A missing required column is an error, while a missing optional one gives empty text or
 * zero. insert_slot goes the other way and writes times and deadlines as text.
 */
#include "store/row_mapping.hh"

#include <sqlite3.h>

#include <string>

#include "base/time_text.hh"
#include "timeline/types/time_json.hh"

namespace tidemarrow::db {

namespace {

Error missing_column(std::string_view name) { return make_error("Invalid column name: " + std::string(name)); }

// One result row's cells, read straight from the statement where the
// value has the class asked for; any other case goes through the
// Statement's own reads, which give the same value or fail the same way.
// This runs for every column of every slot read.
class Cells {
 public:
  // Holds the statement by reference, so it must not outlive it, and takes the column count once
  // for the bounds checks.
  explicit Cells(const Statement& row) : row_(row), stmt_(row.handle()), count_(row.column_count()) {}

  Result<std::string_view> text(int index) const {
    // The bounds check comes first because SQLite leaves an out-of-range column undefined. The
    // type is asked before the text, since a conversion made by sqlite3_column_text would make the
    // type unreliable.
    if (index >= 0 && index < count_ && sqlite3_column_type(stmt_, index) == SQLITE_TEXT) {
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
      if (data == nullptr) return std::string_view();
      // The byte count is asked after the text, so it measures the UTF-8 form just returned; using
      // it also keeps text with embedded zero bytes whole.
      return std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
    }
    return row_.text_view(index);
  }

  Result<std::int64_t> integer(int index) const {
    if (index >= 0 && index < count_ && sqlite3_column_type(stmt_, index) == SQLITE_INTEGER) {
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
    }
    return row_.integer(index);
  }

 private:
  const Statement& row_;
  sqlite3_stmt* stmt_;
  int count_;
};

Result<std::string_view> required_text(const Cells& row, int index, std::string_view name) {
  // A negative index means that SlotColumns::of found no column of this name in the query.
  if (index < 0) return missing_column(name);
  return row.text(index);
}

Result<std::int64_t> required_integer(const Cells& row, int index, std::string_view name) {
  if (index < 0) return missing_column(name);
  return row.integer(index);
}

// Drops the error of a failed read as well, so an optional cell that cannot be read gives empty
// text and does not cost the whole slot.
std::string_view optional_text(const Cells& row, int index) {
  if (index < 0) return {};
  auto value = row.text(index);
  return value.ok() ? *value : std::string_view();
}

// The same leniency with 0, which makes `locked` and `estimate` false.
std::int64_t optional_integer(const Cells& row, int index) {
  if (index < 0) return 0;
  auto value = row.integer(index);
  return value.ok() ? *value : 0;
}

bool is_blank(std::string_view text) {
  for (char c : text) {
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return. Other Unicode spaces do not count as blank here.
    if (c != ' ' && (c < '\t' || c > '\r')) return false;
  }
  return true;
}

}  // namespace

Result<ZonedMs> stored_time(std::string_view text) {
  if (const std::optional<ZonedMs> t = read_zoned_text(text)) return *t;
  // is_unreadable_time recognises this failure by its exact text, so the message must reach it
  // without additions.
  return make_error(std::string(kUnreadableStoredTime));
}

Result<Deadline> stored_deadline(std::string_view text) {
  // Blank text means no deadline, whereas text that is present but unreadable is an error.
  if (is_blank(text)) return Deadline();
  TRY_ASSIGN(const ZonedMs at, stored_time(text));
  return Deadline(at);
}

std::string stored_time_text(ZonedMs t) { return time_text(t); }
std::string stored_deadline_text(const Deadline& d) { return deadline_text(d); }

bool is_unreadable_time(const Error& e) { return e.text == kUnreadableStoredTime; }

// Needs only the column names, not a current row, so it can run before the first step. Names it
// does not know are ignored.
SlotColumns SlotColumns::of(const Statement& stmt) {
  SlotColumns c;
  const int count = stmt.column_count();
  // The first column of a name wins, as a lookup by name would find it.
  auto set = [](int& field, int index) {
    // In a join that returns two "id" columns, the index of the first is kept.
    if (field < 0) field = index;
  };
  for (int i = 0; i < count; ++i) {
    const std::string_view name = stmt.column_name(i);
    if (name == "id")
      set(c.id, i);
    else if (name == "assignee_id")
      set(c.assignee_id, i);
    else if (name == "row_id")
      set(c.row_id, i);
    else if (name == "sort_order")
      set(c.sort_order, i);
    else if (name == "status")
      set(c.status, i);
    else if (name == "title")
      set(c.title, i);
    else if (name == "description")
      set(c.description, i);
    else if (name == "duration_ms")
      set(c.duration_ms, i);
    else if (name == "start_at")
      set(c.start_at, i);
    else if (name == "end_at")
      set(c.end_at, i);
    else if (name == "asana_gid")
      set(c.asana_gid, i);
    else if (name == "deadline_at")
      set(c.deadline_at, i);
    else if (name == "asana_path")
      set(c.asana_path, i);
    else if (name == "locked")
      set(c.locked, i);
    else if (name == "asana_due")
      set(c.asana_due, i);
    else if (name == "part_of")
      set(c.part_of, i);
    else if (name == "delta")
      set(c.delta, i);
    else if (name == "estimate")
      set(c.estimate, i);
    else if (name == "missed")
      set(c.missed, i);
    else if (name == "due_prev")
      set(c.due_prev, i);
  }
  return c;
}

Result<Slot> slot_from_row(const Statement& row) { return slot_from_row(row, SlotColumns::of(row)); }

// The returned texts point into the statement's current row and are valid only until it is
// stepped, reset or finalized.
Result<SlotRowView> slot_view_from_row(const Statement& stmt, const SlotColumns& c) {
  const Cells row(stmt);
  SlotRowView slot;
  TRY_ASSIGN(slot.id, required_text(row, c.id, "id"));
  TRY_ASSIGN(slot.assignee_id, required_text(row, c.assignee_id, "assignee_id"));
  slot.row_id = optional_text(row, c.row_id);
  TRY_ASSIGN(slot.sort_order, required_integer(row, c.sort_order, "sort_order"));
  TRY_ASSIGN(const std::string_view status, required_text(row, c.status, "status"));
  // An unknown status name reads as Pending and does not fail the row.
  slot.status = slot_status_from_db(status).value_or(SlotStatus::Pending);
  TRY_ASSIGN(slot.title, required_text(row, c.title, "title"));
  TRY_ASSIGN(slot.description, required_text(row, c.description, "description"));
  TRY_ASSIGN(const std::int64_t duration_ms, required_integer(row, c.duration_ms, "duration_ms"));
  slot.duration_ms = Duration(duration_ms);
  TRY_ASSIGN(const std::string_view start_at, required_text(row, c.start_at, "start_at"));
  TRY_ASSIGN(const std::string_view end_at, required_text(row, c.end_at, "end_at"));
  // An unreadable time fails with the one error that collect_slots_in_place treats as fatal,
  // unlike a missing or mistyped cell.
  TRY_ASSIGN(slot.start_at, stored_time(start_at));
  TRY_ASSIGN(slot.end_at, stored_time(end_at));
  slot.asana_gid = optional_text(row, c.asana_gid);
  // A query without the deadline column gives empty text here and so a slot with no deadline.
  TRY_ASSIGN(slot.deadline_at, stored_deadline(optional_text(row, c.deadline_at)));
  slot.asana_path = optional_text(row, c.asana_path);
  slot.locked = optional_integer(row, c.locked) != 0;
  slot.asana_due = optional_text(row, c.asana_due);
  slot.part_of = optional_text(row, c.part_of);
  slot.delta = optional_text(row, c.delta);
  slot.estimate = optional_integer(row, c.estimate) != 0;
  slot.missed = optional_integer(row, c.missed);
  slot.due_prev = optional_text(row, c.due_prev);
  return slot;
}

namespace {

// The view's texts copied into `slot`, which may be one already in place
// in a list.
void copy_view_into(const SlotRowView& v, Slot& slot) {
  // The target may already hold data, so a field left out here would keep its old value. A new
  // slot column needs a line here as well as in SlotColumns::of, slot_view_from_row and
  // insert_slot.
  slot.id = v.id;
  slot.assignee_id = v.assignee_id;
  slot.row_id = v.row_id;
  slot.sort_order = v.sort_order;
  slot.status = v.status;
  slot.title = v.title;
  slot.description = v.description;
  slot.duration_ms = v.duration_ms;
  slot.start_at = v.start_at;
  slot.end_at = v.end_at;
  slot.asana_gid = v.asana_gid;
  slot.deadline_at = v.deadline_at;
  slot.asana_path = v.asana_path;
  slot.locked = v.locked;
  slot.asana_due = v.asana_due;
  slot.part_of = v.part_of;
  slot.delta = v.delta;
  slot.estimate = v.estimate;
  slot.missed = v.missed;
  slot.due_prev = v.due_prev;
}

}  // namespace

Slot slot_from_view(const SlotRowView& v) {
  Slot slot;
  copy_view_into(v, slot);
  return slot;
}

// Returns a slot that owns its texts, so it stays valid after the statement moves on.
Result<Slot> slot_from_row(const Statement& row, const SlotColumns& c) {
  TRY_ASSIGN(const SlotRowView view, slot_view_from_row(row, c));
  return slot_from_view(view);
}

// `place` gets the view before the copy and can choose the target from its fields, such as the id.
// It is called only for a row that was read in full, so a bad row leaves no half-filled slot
// behind.
Status collect_slots_in_place(Statement& stmt, const std::function<Slot&(const SlotRowView&)>& place) {
  // Resolved once for the whole loop, which spares comparing the names again for every row.
  const SlotColumns columns = SlotColumns::of(stmt);
  for (;;) {
    auto has_row = stmt.step();
    if (!has_row.ok() || !*has_row) return {};
    // Each slot is made in its place in the list: a read of every slot
    // would otherwise move each of them twice on the way there.
    auto view = slot_view_from_row(stmt, columns);
    if (view.ok()) {
      // No step happens between reading the view and copying it, so its borrowed texts are still
      // valid.
      copy_view_into(*view, place(*view));
    } else if (is_unreadable_time(view.error())) {
      // A stored time that cannot be read ends the whole collection. Any other row error, such as
      // a required text cell holding a number, leaves out that row and the loop goes on.
      return view.error();
    }
  }
}

Result<std::vector<Slot>> collect_slots(Statement& stmt) {
  std::vector<Slot> out;
  // The reference to the new element is used before the next emplace_back, so growth of the vector
  // cannot invalidate it. On failure the slots gathered so far are discarded.
  TRY(collect_slots_in_place(stmt, [&](const SlotRowView&) -> Slot& { return out.emplace_back(); }));
  return out;
}

// The row comes from the `row_id` argument; s.row_id is not used. The values are bound by position
// and must stay in the order of the column list. Both booleans are written as 1 or 0, which
// slot_view_from_row turns back by testing for non-zero.
Status insert_slot(Connection& conn, const Slot& s, std::string_view row_id) {
  return conn.execute(
      "INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, description, duration_ms, "
      "start_at, end_at, asana_gid, deadline_at, asana_path, locked, asana_due, part_of, delta, estimate, "
      "missed, due_prev) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
      "?18, ?19, ?20)",
      s.id, s.assignee_id, row_id, s.sort_order, status_name(s.status), s.title, s.description, s.duration_ms.ms(),
      stored_time_text(s.start_at), stored_time_text(s.end_at), s.asana_gid, stored_deadline_text(s.deadline_at),
      s.asana_path, s.locked ? 1 : 0, s.asana_due, s.part_of, s.delta, s.estimate ? 1 : 0, s.missed, s.due_prev);
}

}  // namespace tidemarrow::db
