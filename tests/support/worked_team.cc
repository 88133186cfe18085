#include "support/worked_team.hh"

#include <gtest/gtest.h>

#include <string>

#include "store/row_mapping.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::testing {
namespace {

void must(db::Connection& conn, const std::string& sql) {
  const Status done = conn.execute_batch(sql);
  EXPECT_TRUE(done.ok()) << sql << ": " << done.error_text();
}

Result<std::string> first_text(const db::Statement& row) { return row.text(0); }

}  // namespace

void fill_every_row_with_work(db::Connection& conn, ZonedMs from) {
  const auto rows = db::query_rows(conn, "SELECT id || ' ' || assignee_id FROM person_rows ORDER BY id",
                                   db::RowPolicy::Stop, first_text);
  ASSERT_TRUE(rows.ok()) << rows.error_text();
  ASSERT_FALSE(rows->empty());
  int n = 0;
  for (const std::string& line : *rows) {
    const std::string row_id = line.substr(0, line.find(' '));
    const std::string person = line.substr(line.find(' ') + 1);
    ZonedMs start = day_start_of(from) + 9 * kOneHour;
    for (int k = 0; k < 9; ++k, ++n) {
      Slot s;
      s.id = "task-" + std::to_string(n);
      s.assignee_id = person;
      s.row_id = row_id;
      s.title = s.id;
      s.sort_order = 1000 + k;
      s.start_at = start;
      s.duration_ms = (3 + k % 3) * kOneHour;
      s.end_at = s.start_at + s.duration_ms;
      start = s.end_at;
      ASSERT_TRUE(db::insert_slot(conn, s, row_id).ok());
    }
  }
}

void shorten_two_offline_days(db::Connection& conn) {
  must(conn,
       "UPDATE slots SET duration_ms = duration_ms - 3600000 WHERE id = (SELECT id FROM slots WHERE delta != '' "
       "AND start_at >= '2026-01-09' ORDER BY row_id, start_at LIMIT 1)");
  must(conn,
       "DELETE FROM slots WHERE id = (SELECT id FROM slots WHERE delta != '' AND start_at >= '2026-01-13' "
       "ORDER BY row_id DESC, start_at DESC LIMIT 1)");
}

void copy_file_to(db::Connection& conn, const std::filesystem::path& path) {
  std::filesystem::remove(path);
  must(conn, "VACUUM INTO '" + path.string() + "'");
}

}  // namespace tidemarrow::testing
