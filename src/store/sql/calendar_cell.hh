#pragma once
// The team calendar in force on one working connection. The holder of the
// connection reads it without waiting and is the only one that replaces it
// (a settings change, a loaded snapshot); anyone else, such as the clock
// that reads "now" in the app zone, takes a shared copy under the cell's
// own mutex, so a swap never tears under a reader.

#include <memory>
#include <mutex>

#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

class CalendarCell {
 public:
  // For the holder of the connection: stays valid until it replaces it.
  const TeamCalendar& in_force() const { return *value_; }

  std::shared_ptr<const TeamCalendar> current() const {
    std::lock_guard lock(mu_);
    return value_;
  }

  void replace(std::shared_ptr<const TeamCalendar> next) {
    if (!next) return;
    std::lock_guard lock(mu_);
    value_ = std::move(next);
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<const TeamCalendar> value_ = TeamCalendar::defaults();
};

}  // namespace tidemarrow::db
