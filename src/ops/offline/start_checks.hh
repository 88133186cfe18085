#pragma once
// What the two Offline checks of one start share: the rows' memos and
// stamps (offline_checks), the calendar's digest (offline_check_memo) and
// the rows the first check read (start_rows_seen). Either check opens what
// it needs on first use; nothing here outlives the start.

#include <optional>
#include <string>

#include "ops/offline/start_rows_seen.hh"
#include "store/schema/offline_checks.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

class StartChecks {
 public:
  // The memos of the file as it is now; memos that trust nothing when the
  // file's triggers cannot be read, so that every row is checked.
  OfflineCheckMemos& memos(Connection& conn);
  // The digest of the connection's calendar over the stored people; empty
  // (nothing is remembered) when it cannot be made.
  const std::string& calendar(Connection& conn);
  // The row's memo as stored now; one that matches nothing when it cannot
  // be read.
  RowCheckMemo read_memo(Connection& conn, std::string_view row_id);

  StartRowsSeen& seen() { return seen_; }

 private:
  std::optional<OfflineCheckMemos> memos_;
  std::optional<std::string> calendar_;
  StartRowsSeen seen_;
};

}  // namespace tidemarrow::db
