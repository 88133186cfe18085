#pragma once
// The team calendar of one working connection: derived from what the file
// stores, never put in force by hand. A source (the floor that knows the
// tables) reads it from its inputs; this cell keeps the value and derives it
// again only once an input may have changed:
// - a write to an input on this connection: triggers on the inputs' tables
//   call kCalendarInputWritten while the write runs, so what follows in the
//   same transaction already works by the changed calendar;
// - a rollback, whole or to a savepoint: what was derived from the undone
//   writes is not kept;
// - a commit by another connection, or a change of the schema (which may
//   drop the triggers): the file's data and schema versions, read at each
//   check (the holder calls check() when it takes the connection).
// While the triggers cannot be installed yet (a file whose tables are still
// to be made), every check derives the calendar again.
//
// A derived calendar equal to one derived shortly before is that same
// value, so readers that compare calendars by identity see no change where
// there was none. The holder of the connection reads the calendar in force;
// readers that do not hold it (the clock reads the app zone) take the last
// one derived outside any transaction, under the cell's own mutex.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

class Connection;

// The SQL function (no arguments) a trigger calls when it writes an input
// of the calendar. Registered on the connection while a source is attached.
inline constexpr std::string_view kCalendarInputWritten = "tidemarrow_calendar_input_written";

// What the calendar of a connection is derived from.
class CalendarSource {
 public:
  virtual ~CalendarSource() = default;
  // The calendar the stored inputs make, read on `conn` (inside its open
  // transaction when there is one). An input that cannot be read gives its
  // default; it never fails.
  virtual std::shared_ptr<const TeamCalendar> derive(Connection& conn) const = 0;
  // Makes every write of an input on `conn` call kCalendarInputWritten;
  // false while an input's table or column is missing.
  virtual bool watch(Connection& conn) const = 0;
};

class DerivedCalendar {
 public:
  DerivedCalendar() = default;
  DerivedCalendar(const DerivedCalendar&) = delete;
  DerivedCalendar& operator=(const DerivedCalendar&) = delete;

  void attach(std::unique_ptr<const CalendarSource> source);
  bool attached() const { return source_ != nullptr; }

  // For the holder of the connection: the calendar its inputs make now.
  const std::shared_ptr<const TeamCalendar>& current(Connection& conn) {
    if (stale_) derive(conn);
    return current_;
  }
  // For anyone: the calendar last derived outside a transaction.
  std::shared_ptr<const TeamCalendar> published() const {
    std::lock_guard lock(published_mu_);
    return published_;
  }

  // An input was written on the connection, or a write was rolled back.
  void inputs_may_have_changed() { stale_ = stale_ || source_ != nullptr; }
  // Reads the file's versions: a commit by another connection or a schema
  // change makes the calendar stale (and the triggers to be installed again).
  void check(Connection& conn);
  // Outside a transaction, derives the calendar if it is stale and
  // publishes it.
  void settle(Connection& conn);

 private:
  struct FileVersions {
    std::int64_t data = -1;
    std::int64_t schema = -1;
    bool operator==(const FileVersions&) const = default;
  };

  void derive(Connection& conn);
  void publish(const std::shared_ptr<const TeamCalendar>& value);

  std::unique_ptr<const CalendarSource> source_;
  bool stale_ = false;
  bool watching_ = false;
  bool deriving_ = false;
  FileVersions seen_;
  std::shared_ptr<const TeamCalendar> current_ = TeamCalendar::defaults();
  // The values derived before the current one, newest first: a rolled-back
  // change derives again what was in force before it.
  std::array<std::shared_ptr<const TeamCalendar>, 2> earlier_;
  mutable std::mutex published_mu_;
  std::shared_ptr<const TeamCalendar> published_ = TeamCalendar::defaults();
};

}  // namespace tidemarrow::db
