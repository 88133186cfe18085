#pragma once
// The database state of the running program: the database file's path and
// its one working connection behind one mutex. Every database operation
// holds the lock for its whole run; there is no other way to the connection,
// nor to what the operations work by besides the file: the team calendar in
// force and the open holes, both carried by the connection.

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/result.hh"
#include "timeline/db/connection.hh"

namespace tidemarrow::db {

class DbState {
 public:
  // The held connection. Releasing it releases the lock.
  class Lock {
   public:
    Connection& conn() { return *conn_; }
    Connection* operator->() { return conn_; }

   private:
    friend class DbState;
    Lock(std::unique_lock<std::mutex> lock, Connection& conn) : lock_(std::move(lock)), conn_(&conn) {}
    std::unique_lock<std::mutex> lock_;
    Connection* conn_;
  };

  // Opens the working connection on `path`: missing folders above it are
  // created (0700) and so is a missing file (0600); then the WAL journal
  // mode and foreign keys are switched on. The connection is opened for
  // reading and writing with the file created when missing, URI names
  // allowed, and a busy timeout of 5 seconds.
  static Result<std::shared_ptr<DbState>> open(const std::filesystem::path& path);

  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The team calendar in force, readable without the lock (the clock reads
  // the app zone from it). It changes only under the lock.
  std::shared_ptr<const TeamCalendar> calendar() const { return conn_.shared_calendar(); }

  // Waits for the lock. A holder that failed half-way (an exception, an
  // early return past an unmanaged "BEGIN") never leaves the connection
  // unusable: a transaction it left open is rolled back here first.
  Lock lock();

 private:
  DbState(std::filesystem::path path, Connection conn) : path_(std::move(path)), conn_(std::move(conn)) {}

  std::filesystem::path path_;
  std::mutex mutex_;
  Connection conn_;
};

// Switches a freshly opened connection to the WAL journal and foreign keys.
Status configure_working_connection(Connection& conn);

}  // namespace tidemarrow::db
