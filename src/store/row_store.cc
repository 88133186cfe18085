#include "store/row_store.hh"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "store/row_mapping.hh"
#include "store/slot_fields_digest.hh"
#include "store/slot_field_updates.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kSlotIsStored = "SELECT 1 FROM slots WHERE id = ?1";
// The row as slots_of_row reads it (slots of one order in rowid order, as
// the row index holds them), and the rowids of its slots in the same order,
// from the index alone: over a row nothing has written to since it was
// read, the n-th rowid is the n-th slot's.
constexpr std::string_view kSlotsOfRow = "SELECT * FROM slots WHERE row_id = ?1 ORDER BY sort_order, rowid";
constexpr std::string_view kRowidsOfRow = "SELECT rowid FROM slots WHERE row_id = ?1 ORDER BY sort_order, rowid";
// How many slots the row holds, from the row index alone.
constexpr std::string_view kCountOfRow = "SELECT count(*) FROM slots WHERE row_id = ?1";
constexpr std::string_view kMoveComments = "UPDATE comments SET slot_id = ?1 WHERE slot_id = ?2";
constexpr std::string_view kDeleteComments = "DELETE FROM comments WHERE slot_id = ?1";
constexpr std::string_view kDeleteSlot = "DELETE FROM slots WHERE id = ?1";
// ?8 is the id, as in the rewrite of plain fields (save_slots). A time
// bound as NULL keeps its stored text: its value stays.
constexpr std::string_view kUpdateStoredSlot =
    "UPDATE slots SET sort_order = ?1, start_at = COALESCE(?2, start_at), end_at = COALESCE(?3, end_at),\n"
    "  duration_ms = ?4, row_id = ?5, assignee_id = ?6, part_of = ?7, missed = ?9, status = ?10, delta = ?11\n"
    "  WHERE id = ?8";
constexpr std::string_view kInheritAsanaStamp =
    "UPDATE slots SET asana_modified_at = COALESCE((SELECT asana_modified_at FROM slots WHERE id = ?1), '') "
    "WHERE id = ?2";


Result<bool> row_exists(const Statement&) { return true; }

Result<bool> is_stored(Connection& conn, const std::string& id) {
  TRY_ASSIGN(const auto found, conn.query_optional(kSlotIsStored, row_exists, id));
  return found.has_value();
}

// The text to write for a time that is `now` and was `was` (nothing when
// it was not stored in this row): nothing, so the stored text stays, when
// the value stays.
std::optional<std::string> time_to_write(ZonedMs now, const std::optional<ZonedMs>& was) {
  if (was && *was == now) return std::nullopt;
  return stored_time_text(now);
}

// `was` is the slot as this row holds it, or nothing when the row does not.
Status update_stored_slot(Connection& conn, const Slot& s, std::string_view row_id,
                          const RowAsStored::Entry* was = nullptr) {
  return conn.execute(kUpdateStoredSlot, s.sort_order,
                      time_to_write(s.start_at, was ? std::optional(was->start_at) : std::nullopt),
                      time_to_write(s.end_at, was ? std::optional(was->end_at) : std::nullopt), s.duration_ms.ms(),
                      row_id, s.assignee_id, s.part_of, s.id, s.missed, status_name(s.status), s.delta);
}

// A listed slot that is not known to be in the row: updated where it is
// stored (so moved into this row), else inserted.
Status store_listed_slot(Connection& conn, const Slot& s, std::string_view row_id) {
  TRY_ASSIGN(const bool stored, is_stored(conn, s.id));
  if (stored) return update_stored_slot(conn, s, row_id);
  TRY(insert_slot(conn, s, row_id));
  // A later piece carries its task's Asana change stamp, so that the next
  // import does not take the new piece for a change.
  if (!s.part_of.empty()) TRY(conn.execute(kInheritAsanaStamp, s.part_of, s.id));
  return {};
}

// The fields a save of the row leaves as stored; `SlotLike` is a Slot or a
// view of a stored row.
template <class SlotLike>
std::uint64_t left_fields_digest(const SlotLike& s) {
  FieldsHash d;
  d.text(s.title);
  d.text(s.description);
  d.text(s.asana_gid);
  d.integer(s.deadline_at ? 1 : 0);
  d.integer(s.deadline_at ? s.deadline_at.at().ms() : 0);
  d.text(s.asana_path);
  d.integer(s.locked ? 1 : 0);
  d.text(s.asana_due);
  d.integer(s.estimate ? 1 : 0);
  d.text(s.due_prev);
  return d.value();
}

// How a listed slot that the row holds stands against its stored fields.
enum class StoredFields : char {
  Differ,         // the update of a stored slot writes them
  DifferInPlace,  // only the sort order, start, end or length differ
  DifferInOrder,  // only the sort order differs
  Same,           // nothing to write
};

// Compares the stored slot with what the update of a stored slot would
// write for `s` under this row.
StoredFields compare_saved_fields(const RowAsStored::Entry& was, const Slot& s) {
  if (!was.exact || was.assignee_id != s.assignee_id || was.part_of != s.part_of || was.missed != s.missed ||
      was.status != s.status || was.delta != s.delta) {
    return StoredFields::Differ;
  }
  if (was.start_at != s.start_at || was.end_at != s.end_at || was.duration_ms != s.duration_ms) {
    return StoredFields::DifferInPlace;
  }
  return was.sort_order == s.sort_order ? StoredFields::Same : StoredFields::DifferInOrder;
}

// What the stored row is, seen from the new content.
struct RowComparison {
  // The stored slots the list no longer holds, in the row's order.
  std::vector<const RowAsStored::Entry*> removed;
  // By place in the list: held by this row, and how.
  std::vector<char> in_row;
  std::vector<StoredFields> fields;
  // By place in the list: the stored slot of the row, for those in it.
  std::vector<const RowAsStored::Entry*> was;
};

RowComparison compare_with_stored(const RowAsStored& as_stored, const std::vector<Slot>& listed) {
  RowComparison out;
  out.in_row.assign(listed.size(), 0);
  out.fields.assign(listed.size(), StoredFields::Differ);
  out.was.assign(listed.size(), nullptr);
  // A listed id is looked up by its first place in the list; a later copy
  // of the same id is written as any slot not known to be in the row.
  std::unordered_map<std::string_view, std::size_t> place_of_id;
  place_of_id.reserve(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) place_of_id.try_emplace(listed[i].id, i);

  for (const RowAsStored::Entry& was : as_stored.entries()) {
    const auto found = place_of_id.find(was.id);
    if (found == place_of_id.end()) {
      out.removed.push_back(&was);
      continue;
    }
    out.in_row[found->second] = 1;
    out.fields[found->second] = compare_saved_fields(was, listed[found->second]);
    out.was[found->second] = &was;
  }
  return out;
}

}  // namespace

// The rows the row reader gives, read once into what the caller and the
// save each need (a stored slot it cannot map is neither handed on nor
// removed).
struct RowReader {
  static Status read(Connection& conn, std::string_view row_id, std::vector<Slot>* slots, RowAsStored& as_stored) {
    // A row runs to hundreds of slots: counted first, they are laid out
    // once rather than moved each time the lists grow.
    TRY_ASSIGN(const std::int64_t count,
               conn.query_one(kCountOfRow, [](const Statement& row) { return row.integer(0); }, row_id));
    if (count > 0) {
      as_stored.entries_.reserve(static_cast<std::size_t>(count));
      if (slots != nullptr) slots->reserve(static_cast<std::size_t>(count));
    }
    TRY_ASSIGN(Statement stmt, conn.prepare_cached(kSlotsOfRow));
    TRY(stmt.bind_all(row_id));
    const SlotColumns c = SlotColumns::of(stmt);
    for (;;) {
      auto has_row = stmt.step();
      if (!has_row.ok()) as_stored.read_whole_ = false;
      if (!has_row.ok() || !*has_row) return {};
      auto view = slot_view_from_row(stmt, c);
      if (!view.ok()) {
        if (is_unreadable_time(view.error())) return std::move(view).error();
        as_stored.read_whole_ = false;
        continue;
      }
      const SlotRowView& v = *view;
      const auto status_text = stmt.text_view(c.status);
      as_stored.entries_.push_back(RowAsStored::Entry{
          std::string(v.id), std::string(v.part_of), std::string(v.assignee_id), v.start_at, v.end_at,
          std::string(v.delta), v.sort_order, v.duration_ms, v.missed, v.status,
          status_text.ok() && *status_text == status_name(v.status) && stmt.text_view(c.part_of).ok() &&
              stmt.text_view(c.delta).ok() && stmt.integer(c.missed).ok(),
          left_fields_digest(v)});
      if (slots != nullptr) slots->push_back(slot_from_view(v));
    }
  }
};

Result<RowRead> read_row(Connection& conn, std::string_view row_id) {
  RowRead read;
  TRY(RowReader::read(conn, row_id, &read.slots, read.as_stored));
  return read;
}

Result<RowAsStored> read_row_as_stored(Connection& conn, std::string_view row_id) {
  RowAsStored as_stored;
  TRY(RowReader::read(conn, row_id, nullptr, as_stored));
  return as_stored;
}

namespace {

constexpr std::string_view kRowOfSlot = "SELECT COALESCE(row_id, '') FROM slots WHERE id = ?1";

Result<std::string> row_text(const Statement& row) { return row.text(0); }

// Whether `s` is a piece the lay-out cut and named after its task and its
// start ("<task>~<start>", maybe with "-<n>").
bool is_named_piece(const Slot& s) {
  return !s.part_of.empty() && s.id.size() > s.part_of.size() && s.id.starts_with(s.part_of) &&
         s.id[s.part_of.size()] == '~';
}

// Whether no other row's slot than one of row `row_id` holds the name of
// piece `s`.
Result<bool> name_is_free(Connection& conn, std::string_view row_id, const Slot& s) {
  TRY_ASSIGN(const std::optional<std::string> stored_in, conn.query_optional(kRowOfSlot, row_text, s.id));
  return !stored_in || *stored_in == row_id;
}

// For a piece whose own name another row's slot holds: the first of its
// name with "-<n>" that no other row's slot holds and `taken` does not.
Result<std::string> free_suffixed_name(Connection& conn, std::string_view row_id, const Slot& s,
                                       const std::unordered_set<std::string>& taken) {
  for (std::int64_t n = 1;; ++n) {
    std::string id = s.id + "-" + std::to_string(n);
    if (taken.contains(id)) continue;
    TRY_ASSIGN(const std::optional<std::string> other, conn.query_optional(kRowOfSlot, row_text, id));
    if (!other || *other == row_id) return id;
  }
}

// The first name for piece `s` of row `row_id` that no other row's slot
// holds and `taken` does not hold: its own, or its own with "-<n>".
Result<std::string> free_piece_name(Connection& conn, std::string_view row_id, const Slot& s,
                                    const std::unordered_set<std::string>& taken) {
  TRY_ASSIGN(const bool free, name_is_free(conn, row_id, s));
  if (free) return s.id;
  return free_suffixed_name(conn, row_id, s, taken);
}

}  // namespace

Status name_pieces_apart(Connection& conn, std::vector<Slot>& laid) {
  // Most pieces keep their own name: the row's ids are gathered only for
  // the first that another row's slot holds. No piece was renamed before
  // it, so they are the ids as laid.
  std::unordered_set<std::string> taken;
  bool gathered = false;
  for (Slot& s : laid) {
    if (s.row_id.empty() || !is_named_piece(s)) continue;
    TRY_ASSIGN(const bool free, name_is_free(conn, s.row_id, s));
    if (free) continue;
    if (!gathered) {
      for (const Slot& other : laid) taken.insert(other.id);
      gathered = true;
    }
    TRY_ASSIGN(std::string id, free_suffixed_name(conn, s.row_id, s, taken));
    if (id == s.id) continue;
    taken.insert(id);
    s.id = std::move(id);
  }
  return {};
}

namespace {

Result<std::vector<Slot>> pieces_named_apart(Connection& conn, std::string_view row_id, const std::vector<Slot>& listed,
                                             const RowAsStored& as_stored) {
  std::unordered_set<std::string_view> in_row;
  for (const RowAsStored::Entry& e : as_stored.entries()) in_row.insert(e.id);
  std::vector<Slot> named = listed;
  std::unordered_set<std::string> taken;
  for (const Slot& s : listed) taken.insert(s.id);
  for (Slot& s : named) {
    if (in_row.contains(s.id) || !is_named_piece(s)) continue;
    TRY_ASSIGN(std::string id, free_piece_name(conn, row_id, s, taken));
    if (id == s.id) continue;
    taken.insert(id);
    s.id = std::move(id);
  }
  return named;
}

}  // namespace

bool carries_fields_left_stored(const RowAsStored& as_stored, const std::vector<Slot>& listed) {
  std::unordered_map<std::string_view, std::uint64_t> stored;
  stored.reserve(as_stored.entries().size());
  for (const RowAsStored::Entry& e : as_stored.entries()) stored.emplace(e.id, e.left_fields);
  return std::all_of(listed.begin(), listed.end(), [&](const Slot& s) {
    const auto found = stored.find(s.id);
    return found == stored.end() || found->second == left_fields_digest(s);
  });
}

namespace {

// The rowid of each stored slot of the row, by its place in `as_stored`, for
// a save that updates some of them: nothing when a slot of the row was not
// read, so that places and rowids might not match (the slots are then
// updated by id).
Result<std::vector<std::int64_t>> rowids_of_row(Connection& conn, std::string_view row_id,
                                                const RowAsStored& as_stored) {
  std::vector<std::int64_t> rowids;
  if (!as_stored.read_whole()) return rowids;
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(kRowidsOfRow));
  TRY(stmt.bind_all(row_id));
  rowids.reserve(as_stored.entries().size());
  for (;;) {
    TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) break;
    TRY_ASSIGN(const std::int64_t rowid, stmt.integer(0));
    rowids.push_back(rowid);
  }
  if (rowids.size() != as_stored.entries().size()) rowids.clear();
  return rowids;
}

bool updates_stored_slots(const RowComparison& row) {
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    if (row.in_row[i] && row.fields[i] != StoredFields::Same) return true;
  }
  return false;
}

}  // namespace

Status store_row_content(Connection& conn, std::string_view row_id, const std::vector<Slot>& given,
                         const RowAsStored& as_stored) {
  TRY_ASSIGN(const std::vector<Slot> listed, pieces_named_apart(conn, row_id, given, as_stored));
  std::unordered_map<std::string_view, const Slot*> first_listed_piece;
  for (const Slot& s : listed) first_listed_piece.try_emplace(s.task_id(), &s);

  const RowComparison row = compare_with_stored(as_stored, listed);
  // Read before any slot goes or comes, while the row is as it was read.
  std::vector<std::int64_t> rowids;
  if (updates_stored_slots(row)) {
    TRY_ASSIGN(rowids, rowids_of_row(conn, row_id, as_stored));
  }
  const auto rowid_of = [&](const RowAsStored::Entry* was) -> std::optional<std::int64_t> {
    if (rowids.empty()) return std::nullopt;
    return rowids[static_cast<std::size_t>(was - as_stored.entries().data())];
  };
  for (const RowAsStored::Entry* gone : row.removed) {
    const auto heir = first_listed_piece.find(gone->part_of.empty() ? gone->id : gone->part_of);
    if (heir != first_listed_piece.end()) {
      TRY(conn.execute(kMoveComments, heir->second->id, gone->id));
    } else {
      TRY(conn.execute(kDeleteComments, gone->id));
    }
    TRY(conn.execute(kDeleteSlot, gone->id));
  }
  // The slots the row holds wait, so that those changing the same fields
  // go in one statement; a slot that comes into the row is written after
  // every one listed before it, as the list orders them.
  SlotFieldUpdates updates;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Slot& s = listed[i];
    if (!row.in_row[i]) {
      TRY(updates.flush(conn));
      TRY(store_listed_slot(conn, s, row_id));
      continue;
    }
    switch (row.fields[i]) {
      case StoredFields::Same:
        break;
      case StoredFields::DifferInOrder:
      case StoredFields::DifferInPlace:
        updates.add(s, *row.was[i], rowid_of(row.was[i]));
        break;
      case StoredFields::Differ:
        // A stored value that reads back loosely is written whatever it reads as.
        if (row.was[i]->exact) {
          updates.add(s, *row.was[i], rowid_of(row.was[i]));
        } else {
          TRY(update_stored_slot(conn, s, row_id, row.was[i]));
        }
        break;
    }
  }
  return updates.flush(conn);
}

}  // namespace tidemarrow::db
