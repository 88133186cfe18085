/*
 * Holds the rows one check has read under their ids, and gives a row back only while its stamp
 * shows no later write.
 */
#include "ops/offline/start_rows_seen.hh"

#include <utility>

namespace tidemarrow::db {

void StartRowsSeen::keep(std::string_view row_id, const RowStamp& stamp, StoredRowOffline row) {
  rows_.insert_or_assign(std::string(row_id), Kept{stamp, std::move(row)});
}

const StoredRowOffline* StartRowsSeen::find(const OfflineCheckMemos& memos, const RowCheckMemo& now) const {
  const auto it = rows_.find(now.row_id);
  if (it == rows_.end() || !memos.unchanged_since(now, it->second.stamp)) return nullptr;
  // Points into the map, so a later keep of the same row overwrites what the caller sees.
  return &it->second.row;
}

}  // namespace tidemarrow::db
