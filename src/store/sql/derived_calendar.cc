/*
 * Marks the derived calendar stale when its inputs may have changed and derives it again when it
 * is next needed. check() compares the file's versions, derive() asks the source and swaps the
 * value, and settle() finishes outside a transaction, where publish() hands the value to readers
 * without the connection.
 */
#include "store/sql/derived_calendar.hh"

#include <algorithm>
#include <utility>

#include "store/sql/connection.hh"

namespace tidemarrow::db {

void DerivedCalendar::attach(std::unique_ptr<const CalendarSource> source) {
  source_ = std::move(source);
  watching_ = false;
  stale_ = source_ != nullptr;
}

void DerivedCalendar::check(Connection& conn) {
  if (!source_) return;
  const auto version = [&](std::string_view pragma) {
    return conn.query_one(pragma, [](const Statement& row) { return row.integer(0); });
  };
  const Result<std::int64_t> data = version("PRAGMA data_version");
  const Result<std::int64_t> schema = version("PRAGMA schema_version");
  if (!data.ok() || !schema.ok()) {
    stale_ = true;
    watching_ = false;
    return;
  }
  const FileVersions now{*data, *schema};
  if (now.schema != seen_.schema) watching_ = false;
  if (now != seen_) stale_ = true;
  seen_ = now;
  if (!watching_) {
    watching_ = source_->watch(conn);
    // Installing the triggers is not enough: writes made before they existed called nothing.
    stale_ = true;
  }
}

void DerivedCalendar::settle(Connection& conn) {
  if (!source_ || conn.in_transaction()) return;
  if (stale_) {
    derive(conn);
  } else {
    publish(current_);
  }
}

void DerivedCalendar::derive(Connection& conn) {
  // The source runs while stale_ is still set, so if it asks the connection for its calendar it
  // gets the old value instead of recursing.
  if (deriving_ || !source_) return;
  deriving_ = true;
  const std::shared_ptr<const TeamCalendar> fresh = source_->derive(conn);
  deriving_ = false;
  stale_ = false;
  if (!(*fresh == *current_)) {
    const auto equal = [&](const std::shared_ptr<const TeamCalendar>& seen) { return seen && *seen == *fresh; };
    const auto reused = std::find_if(earlier_.begin(), earlier_.end(), equal);
    std::shared_ptr<const TeamCalendar> next = reused != earlier_.end() ? *reused : fresh;
    // The emptied slot moves to the front and takes the old current: with earlier [A, B], current
    // C and a fresh value equal to A, this ends as [C, B] with A in force.
    if (reused != earlier_.end()) reused->reset();
    // Newest first, without the value now in force.
    std::stable_partition(earlier_.begin(), earlier_.end(), [](const auto& seen) { return seen != nullptr; });
    std::rotate(earlier_.rbegin(), earlier_.rbegin() + 1, earlier_.rend());
    earlier_.front() = std::exchange(current_, std::move(next));
  }
  if (!conn.in_transaction()) publish(current_);
}

void DerivedCalendar::publish(const std::shared_ptr<const TeamCalendar>& value) {
  std::lock_guard lock(published_mu_);
  published_ = value;
}

}  // namespace tidemarrow::db
