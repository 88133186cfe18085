#pragma once
// A real database file in a temporary folder, with the current schema, for
// the database tests.

#include <memory>
#include <string>
#include <string_view>

#include "readmodel/db_state.hh"
#include "store/sql/connection.hh"
#include "support/temp_dir.hh"
#include "support/test_calendar.hh"
#include "support/time_values.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::testing {

class TestDatabase {
 public:
  // Opens "tidemarrow.db" in a fresh folder and creates every table.
  TestDatabase();

  const TempDir& dir() const { return dir_; }
  db::DbState& state() { return *state_; }
  // The working connection, for tests that run one thing at a time. Tests
  // that exercise the lock take it through state().lock() instead.
  db::Connection& conn();
  // The calendar in force on the working connection, for a test to change.
  TestCalendar calendar();

 private:
  TempDir dir_;
  std::shared_ptr<db::DbState> state_;
  std::unique_ptr<db::DbState::Lock> held_;
};

// Inserts a person with only the required columns set.
void insert_person(db::Connection& conn, std::string_view id, std::int64_t sort_order = 0);

// A pending slot of `person` on `row`, one hour from `start_at` (a time
// text the test reads best).
Slot make_slot(std::string id, std::string person, std::string row,
               std::string_view start_at = "2026-03-02T09:00:00.000Z",
               std::string_view end_at = "2026-03-02T10:00:00.000Z");

// Runs a statement that must succeed (fixtures only).
void must(db::Connection& conn, std::string_view sql);

}  // namespace tidemarrow::testing
