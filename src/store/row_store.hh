#pragma once
// Writing a row's new content over what the row holds, statement by
// statement for what really changed: the one writer behind save_slots.
//
// The stored result is exactly the one of deleting the stored slots that
// are no longer listed (their comments handed on or deleted), then
// rewriting every listed slot that is stored anywhere with the fields a
// save writes and inserting the others. A listed slot that already holds
// those fields is not written; one whose other fields stand has only its
// place written; the slots that change the same fields are written by one
// statement (slot_field_updates). So a row's marks
// and the kept timeline's change log move only for what changed, and an
// update leaves alone the indexes of the columns it does not set.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "base/times.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// A row as a save over it sees it: in the row's order, each stored slot's
// id and the fields a save writes, and whether those read back exactly as
// they are stored (a legacy status text, or a value of another type read
// as its default, must still be written). A time is compared by its value:
// a save that leaves it where it was leaves its stored text as it is,
// written however it was written.
class RowAsStored {
 public:
  struct Entry {
    std::string id;
    std::string part_of;
    std::string assignee_id;
    ZonedMs start_at;
    ZonedMs end_at;
    std::string delta;
    std::int64_t sort_order = 0;
    Duration duration_ms;
    std::int64_t missed = 0;
    SlotStatus status = SlotStatus::Pending;
    bool exact = true;
    // A digest of the fields a save of the row never writes (left_fields_digest).
    std::uint64_t left_fields = 0;
  };

  const std::vector<Entry>& entries() const { return entries_; }
  // Every stored slot of the row was read and mapped: none lies unseen
  // among the orders of the others.
  bool read_whole() const { return read_whole_; }

 private:
  friend struct RowReader;
  std::vector<Entry> entries_;
  bool read_whole_ = true;
};

// The row's slots as slots_of_row gives them, and the row as a save over
// it sees it, from one read: a caller that reads a row, works it out and
// stores it in one transaction reads it once.
struct RowRead {
  std::vector<Slot> slots;
  RowAsStored as_stored;
};
Result<RowRead> read_row(Connection& conn, std::string_view row_id);
Result<RowAsStored> read_row_as_stored(Connection& conn, std::string_view row_id);

// The lay-out names a new piece after its task and its start, unique
// within its row only; a task's pieces may lie in several rows (a copy
// keeps its task), so the name may be another row's slot. Stored under
// that id, the piece would take the other row's slot over (moved to this
// row and person, its length lost). Each such piece of `laid` (by its own
// row id) gets the first free name instead, "-<n>" added, the same one
// each time the row is laid out; a re-lay renames before it compares with
// what is stored. store_row_content does the same for every save.
Status name_pieces_apart(Connection& conn, std::vector<Slot>& laid);

// Stores `listed` (labelled and checked for overlaps) as the whole content
// of the row `row_id`, which holds what `as_stored` says: it was read inside
// the transaction this runs in, and nothing has written to the row since
// (its slots are found by their places in the row's order, and written
// only in the fields that read differs in). Stamps nothing; opens no
// transaction.
Status store_row_content(Connection& conn, std::string_view row_id, const std::vector<Slot>& listed,
                         const RowAsStored& as_stored);

// Whether every listed slot the row holds carries the stored values of the
// fields store_row_content leaves as they are (the title, the description,
// the Asana fields, the deadline, the lock, the estimate, the previous due).
// The lay-out cuts a task's pieces from the task as it stands, so a piece
// renamed apart from its task comes back with the task's title; the save
// keeps the stored one, and such a list is then not the row as stored.
bool carries_fields_left_stored(const RowAsStored& as_stored, const std::vector<Slot>& listed);

}  // namespace tidemarrow::db
