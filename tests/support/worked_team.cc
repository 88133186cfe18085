/*
 * Puts a busy team into the store and turns stored or answered state into plain text, so that two
 * runs can be compared as strings. Slots are written row by row for every person row found, and
 * two later statements change slots whose delta is set. The two text functions blank the parts
 * that differ between equal runs and sort what is left, so neither write order nor a random id can
 * make equal content look different.
 */
#include "support/worked_team.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/row_mapping.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::testing {
namespace {

// A failure is recorded with its SQL and the test goes on, since EXPECT does not leave the caller.
void must(db::Connection& conn, const std::string& sql) {
  const Status done = conn.execute_batch(sql);
  EXPECT_TRUE(done.ok()) << sql << ": " << done.error_text();
}

Result<std::string> first_text(const db::Statement& row) { return row.text(0); }

}  // namespace

void fill_every_row_with_work(db::Connection& conn, ZonedMs from) {
  // Both ids travel in one column because first_text reads column 0 alone. The split below is at
  // the first space, so a row id must not hold one.
  const auto rows = db::query_rows(conn, "SELECT id || ' ' || assignee_id FROM person_rows ORDER BY id",
                                   db::RowPolicy::Stop, first_text);
  ASSERT_TRUE(rows.ok()) << rows.error_text();
  ASSERT_FALSE(rows->empty());
  // Runs on across rows to keep the ids unique: the second row starts at task-9.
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
      // Lengths go 3, 4, 5 and round again, 36 hours in all, so a row's work runs from 09:00 to
      // 21:00 the next day.
      s.duration_ms = (3 + k % 3) * kOneHour;
      s.end_at = s.start_at + s.duration_ms;
      start = s.end_at;
      ASSERT_TRUE(db::insert_slot(conn, s, row_id).ok());
    }
  }
}

void shorten_two_offline_days(db::Connection& conn) {
  // The subquery takes the earliest match in the lowest row id, the one below the latest match in
  // the highest. Without a match the id compares with NULL and nothing changes.
  must(conn,
       "UPDATE slots SET duration_ms = duration_ms - 3600000 WHERE id = (SELECT id FROM slots WHERE delta != '' "
       "AND start_at >= '2026-01-09' ORDER BY row_id, start_at LIMIT 1)");
  must(conn,
       "DELETE FROM slots WHERE id = (SELECT id FROM slots WHERE delta != '' AND start_at >= '2026-01-13' "
       "ORDER BY row_id DESC, start_at DESC LIMIT 1)");
}

void copy_file_to(db::Connection& conn, const std::filesystem::path& path) {
  // VACUUM INTO refuses a target that already has content; removing a path that does not exist is
  // no error.
  std::filesystem::remove(path);
  must(conn, "VACUUM INTO '" + path.string() + "'");
}

std::string stored_without_random(db::DbState& state) {
  db::DbState::Lock held = state.lock();
  // quote() turns NULL into the word NULL; a bare NULL joined with || would make the whole line
  // NULL.
  const auto lines = db::query_rows(
      held.conn(),
      "SELECT 'slot ' || (CASE WHEN delta = '' THEN quote(id) ELSE 'offline' END) || ' ' || quote(row_id) || ' ' || "
      "quote(assignee_id) || ' ' || quote(start_at) || ' ' || quote(end_at) || ' ' || quote(duration_ms) || ' ' || "
      "quote(sort_order) || ' ' || quote(status) || ' ' || quote(delta) || ' ' || quote(part_of) || ' ' || "
      "quote(missed) || ' ' || quote(title) || ' ' || quote(locked) || ' ' || quote(done_at) || ' ' || "
      "quote(deadline_at) FROM slots "
      "UNION ALL SELECT 'meta ' || key || ' ' || quote(value) FROM meta WHERE key != 'updated_at' "
      "UNION ALL SELECT 'comment ' || id || ' ' || slot_id FROM comments ORDER BY 1",
      db::RowPolicy::Stop, first_text);
  // ASSERT cannot be used in a function that returns a value, so a failed query is recorded and
  // gives an empty text.
  EXPECT_TRUE(lines.ok()) << lines.error_text();
  std::string all;
  if (lines.ok()) {
    for (const std::string& line : *lines) all += line + "\n";
  }
  return all;
}

std::string answer_without_random(const TimelineSnapshot& snap, bool without_write_stamp) {
  EXPECT_FALSE(snap.prewritten_json.empty());
  if (snap.prewritten_json.empty()) return "";
  nlohmann::json answer = nlohmann::json::parse(*snap.prewritten_json.written());
  for (nlohmann::json& slot : answer["slots"]) {
    if (slot.value("delta", "") != "") slot["id"] = "offline";
  }
  for (nlohmann::json& row : answer["rows"]) row["version"] = "";
  if (without_write_stamp) answer.erase("updatedAt");
  // Sorted only after the ids are replaced, because the answer's order may depend on them. The
  // slots then leave the object and follow it, one per line.
  std::vector<std::string> slots;
  for (const nlohmann::json& slot : answer["slots"]) slots.push_back(slot.dump());
  std::sort(slots.begin(), slots.end());
  answer.erase("slots");
  std::string text = answer.dump();
  for (const std::string& slot : slots) text += "\n" + slot;
  return text;
}

}  // namespace tidemarrow::testing
