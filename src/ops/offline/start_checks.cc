#include "ops/offline/start_checks.hh"

#include <utility>

#include "ops/offline/offline_check_memo.hh"

namespace tidemarrow::db {

OfflineCheckMemos& StartChecks::memos(Connection& conn) {
  if (!memos_) {
    Result<OfflineCheckMemos> opened = OfflineCheckMemos::open(conn);
    memos_.emplace(opened.ok() ? std::move(opened).value() : OfflineCheckMemos());
  }
  return *memos_;
}

const std::string& StartChecks::calendar(Connection& conn) {
  if (!calendar_) {
    Result<std::string> digest = start_calendar_digest(conn);
    calendar_.emplace(digest.ok() ? std::move(digest).value() : std::string());
  }
  return *calendar_;
}

RowCheckMemo StartChecks::read_memo(Connection& conn, std::string_view row_id) {
  Result<RowCheckMemo> memo = memos(conn).read(conn, row_id);
  if (memo.ok()) return std::move(memo).value();
  // The id is filled in even here, because StartRowsSeen::find looks rows up by it.
  RowCheckMemo unknown;
  unknown.row_id = std::string(row_id);
  return unknown;
}

}  // namespace tidemarrow::db
