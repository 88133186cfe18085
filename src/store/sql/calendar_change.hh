#pragma once
// A change of a setting that is part of the team calendar (the team's
// holidays or weekends, a person's zone or day start), stored together with
// the re-lay it causes. The re-lay works by the new calendar, so it is put
// in force for the change; the calendar in memory still follows what is
// committed: when any step fails, the file is rolled back and the calendar
// that was in force is put back.

#include <memory>
#include <utility>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "store/sql/transaction.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

// Puts a calendar in force for the writes that follow, and the one before
// back unless kept.
class CalendarTrial {
 public:
  CalendarTrial(Connection& conn, std::shared_ptr<const TeamCalendar> next)
      : conn_(conn), before_(conn.shared_calendar()) {
    conn_.replace_calendar(std::move(next));
  }
  CalendarTrial(const CalendarTrial&) = delete;
  CalendarTrial& operator=(const CalendarTrial&) = delete;
  ~CalendarTrial() {
    if (!kept_) conn_.replace_calendar(std::move(before_));
  }
  void keep() { kept_ = true; }

 private:
  Connection& conn_;
  std::shared_ptr<const TeamCalendar> before_;
  bool kept_ = false;
};

// Runs `change` (a Status-returning function) in one transaction with
// `next` in force, and keeps `next` only once that transaction committed.
// Call it while no transaction is open.
template <class Change>
Status change_calendar_as_one(Connection& conn, std::shared_ptr<const TeamCalendar> next, Change&& change) {
  CalendarTrial trial(conn, std::move(next));
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(std::forward<Change>(change)());
  TRY(commit_transaction(tx));
  trial.keep();
  return {};
}

}  // namespace tidemarrow::db
