/*
 * Gives tests a database file with its schema, plus helpers that fill it. The constructor locks
 * the state only while it creates the tables. conn() takes the lock again on first use and then
 * keeps it in held_, so later calls return the same connection without locking. The free helpers
 * work on a connection the caller already has, and throw when a statement fails.
 */
#include "support/db_fixture.hh"

#include <gtest/gtest.h>

#include <stdexcept>

#include "store/schema/schema_tables.hh"

namespace tidemarrow::testing {

TestDatabase::TestDatabase() {
  auto opened = db::DbState::open(dir_ / "tidemarrow.db");
  if (!opened.ok()) throw std::runtime_error("cannot open the test database: " + opened.error_text());
  state_ = std::move(opened).value();
  auto lock = state_->lock();
  auto created = db::create_current_schema(lock.conn());
  if (!created.ok()) throw std::runtime_error("cannot create the schema: " + created.error_text());
}

TestCalendar TestDatabase::calendar() {
  if (held_) return TestCalendar(held_->conn());
  db::DbState::Lock held = state_->lock();
  return TestCalendar(held.conn());
}

db::Connection& TestDatabase::conn() {
  if (!held_) held_ = std::make_unique<db::DbState::Lock>(state_->lock());
  return held_->conn();
}

void insert_person(db::Connection& conn, std::string_view id, std::int64_t sort_order) {
  // ?1 is bound once and used twice, so the person "ana" is also named "ana".
  auto done = conn.execute("INSERT INTO assignees (id, name, avatar_color, sort_order) VALUES (?1, ?1, '#336699', ?2)",
                           id, sort_order);
  if (!done.ok()) throw std::runtime_error("cannot insert a person: " + done.error_text());
}

Slot make_slot(std::string id, std::string person, std::string row, std::string_view start_at,
               std::string_view end_at) {
  Slot slot;
  slot.id = std::move(id);
  slot.assignee_id = std::move(person);
  slot.row_id = std::move(row);
  // Built from slot.id because the parameter id has already been moved from; "s1" gives "Task s1".
  slot.title = "Task " + slot.id;
  // Fixed, not computed from the two times: a slot from 09:00 to 11:00 still gets one hour here.
  slot.duration_ms = kOneHour;
  slot.start_at = zoned(start_at);
  slot.end_at = zoned(end_at);
  return slot;
}

void must(db::Connection& conn, std::string_view sql) {
  auto done = conn.execute_batch(sql);
  if (!done.ok()) throw std::runtime_error(std::string(sql) + ": " + done.error_text());
}

}  // namespace tidemarrow::testing
