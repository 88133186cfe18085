#pragma once
// Records each statement a connection runs while the recorder lives, as
// written, with the rows it stepped through in scans (of a whole table or
// of a whole index): for tests that no lookup reads every slot.

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace tidemarrow::testing {

class ScanRecorder {
 public:
  explicit ScanRecorder(sqlite3* db) : db_(db) { sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, &ScanRecorder::record, this); }
  ~ScanRecorder() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  ScanRecorder(const ScanRecorder&) = delete;
  ScanRecorder& operator=(const ScanRecorder&) = delete;
  const std::vector<std::pair<std::string, int>>& runs() const { return runs_; }

 private:
  static int record(unsigned, void* self, void* handle, void*) {
    auto* stmt = static_cast<sqlite3_stmt*>(handle);
    const char* sql = sqlite3_sql(stmt);
    const int steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
    static_cast<ScanRecorder*>(self)->runs_.emplace_back(sql != nullptr ? sql : "", steps);
    return 0;
  }
  sqlite3* db_;
  std::vector<std::pair<std::string, int>> runs_;
};

}  // namespace tidemarrow::testing
