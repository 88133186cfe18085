#pragma once
// What the checks at every start remember of each row, and how they know
// that a row is still as they found it.
//
// Triggers kept in the file give every row a mark that moves at each write
// of one of its slots (an insert, a replace, an update that changes any
// field, a delete, a move between rows), whichever connection, process or
// program version writes: SQLite runs them for every writer of the file.
// A check that finds a row in order remembers the row's mark with the inputs
// it used besides the slots; a later start whose inputs are the same and
// whose mark has not moved knows the check would find the row in order
// again and does not read it.
//
// The marks count only while the triggers are in the file as this program
// makes them. Every change of the file's schema (a trigger dropped or
// altered, a table rebuilt, a VACUUM) moves the schema version, so a mark is
// remembered together with the schema version under which it was read, and
// it is trusted only while the file is still at that version and that
// version has the triggers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

inline constexpr std::string_view kOfflineChecksTable = "offline_checks";

// Creates the triggers that keep the marks, or replaces one whose text is
// not this program's, and drops the triggers of the marks that another
// version made and this one does not. The `slots` table with all its columns
// and the `offline_checks` table must exist.
Status install_row_mark_triggers(Connection& conn);

// The triggers' names and texts as sqlite_master holds them.
struct TriggerText {
  std::string name;
  std::string sql;
};
std::vector<TriggerText> row_mark_triggers();

// Where a row's mark stood when it was read: a row is unchanged since then
// while both are the same.
struct RowStamp {
  std::int64_t mark = 0;
  std::int64_t schema = -1;
  bool operator==(const RowStamp&) const = default;
};

enum class StartCheck {
  DayStart,    // the re-lay of a row's Offline slots from its template
  EightHours,  // the eight working hours of each day
};

// One row's stamp and what the two checks remembered of it, read in one
// statement (one instant of the file).
struct RowCheckMemo {
  std::string row_id;
  RowStamp stamp;
  std::string day_start;
  std::string eight_hours;
  // The row's person when the eight-hour check found it in order.
  std::string eight_hours_person;
};

class OfflineCheckMemos {
 public:
  // Memos that are never trusted: every row is checked.
  OfflineCheckMemos() = default;
  // Trusted when the file holds the triggers exactly as this program makes
  // them, at the schema version read in the same statement.
  static Result<OfflineCheckMemos> open(Connection& conn);

  bool trusted() const { return trusted_; }

  // The row's stamp and memos as stored now. Read it before the row's slots:
  // the slots read after it are then at least as new as the stamp.
  Result<RowCheckMemo> read(Connection& conn, std::string_view row_id) const;

  // Whether `check` remembered the row at its current stamp with these
  // inputs; never while the memos are not trusted.
  bool found_in_order(const RowCheckMemo& memo, StartCheck check, std::string_view inputs) const;
  // Whether the stamp can tell that nothing changed since `earlier`.
  bool unchanged_since(const RowCheckMemo& memo, const RowStamp& earlier) const;

  // Notes that `check` found the row, as read after `memo`, in order; the
  // notes are written by store_remembered.
  void remember(const RowCheckMemo& memo, StartCheck check, std::string_view inputs, std::string_view person = {});
  // Writes the notes in one transaction and forgets them.
  Status store_remembered(Connection& conn);

 private:
  struct Note {
    std::string row_id;
    StartCheck check;
    std::string text;
    std::string person;
  };
  std::string memo_text(const RowStamp& stamp, std::string_view inputs) const;

  bool trusted_ = false;
  std::int64_t schema_ = -1;
  std::vector<Note> notes_;
};

}  // namespace tidemarrow::db
