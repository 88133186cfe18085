#pragma once
// The database state of the running program: the database file's path and
// its one working connection behind one lock, and the timeline kept between
// calls (when keeping is on). Every database operation holds the lock for
// its whole run; there is no other way to the connection, nor to what the
// operations work by besides the file: the open holes, carried by the
// connection, and the team calendar, which the connection derives from the
// file. A read answered from a settled kept timeline shares the lock with
// other such reads.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/fair_shared_mutex.hh"
#include "base/result.hh"
#include "readmodel/kept_row_building.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

class DbState {
 public:
  // The held connection. Releasing it releases the lock; a transaction the
  // holder left open is rolled back first, and the kept timeline notes what
  // the holder wrote.
  class Lock {
   public:
    Lock(Lock&&) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock();
    Connection& conn() { return *conn_; }
    Connection* operator->() { return conn_; }

   private:
    friend class DbState;
    Lock(std::unique_lock<FairSharedMutex> lock, DbState& state) : lock_(std::move(lock)), state_(&state), conn_(&state.conn_) {}
    std::unique_lock<FairSharedMutex> lock_;
    DbState* state_;
    Connection* conn_;
  };

  // Opens the working connection on `path`: missing folders above it are
  // created (0700) and so is a missing file (0600); then the WAL journal
  // mode and foreign keys are switched on, and the team calendar is derived
  // from what the file stores (calendar_inputs.hh). The connection is opened for
  // reading and writing with the file created when missing, URI names
  // allowed, and a busy timeout of 5 seconds.
  static Result<std::shared_ptr<DbState>> open(const std::filesystem::path& path);

  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The team calendar in force, readable without the lock (the clock reads
  // the app zone from it): derived from the stored settings and people,
  // as the last holder of the lock left them.
  std::shared_ptr<const TeamCalendar> calendar() const { return conn_.published_calendar(); }

  // Waits for the lock. A holder that failed half-way (an exception, an
  // early return past an unmanaged "BEGIN") never leaves the connection
  // unusable: a transaction it left open is rolled back here first. The
  // calendar then notes what other connections committed meanwhile.
  Lock lock();

  // Keeps the laid-out timeline between calls from now on: snapshots are
  // then answered as JSON text written from the kept rows (see
  // kept_timeline.hh). Off by default. Turned off, every answer loads
  // afresh; what was kept stays aside and, turned on again, catches up with
  // the writes made meanwhile.
  void keep_timeline(bool on = true);
  // The same with a kept timeline of its own that builds the rows' texts
  // on `threads` (what was kept before is let go), for a caller that must
  // know how a rebuild spreads.
  void keep_timeline_on(RowTextThreads threads);

  // get_timeline's answer for `viewer` from the kept timeline alone, when it
  // is settled (nothing written since it was brought up to date, the same
  // day and calendar, the same open holes); nothing otherwise. Shares the
  // lock with other readers: only the stamps are read from the connection,
  // and the answer is written from the kept pieces once the lock is let go.
  std::optional<PrewrittenJson> settled_timeline(SnapshotViewer viewer, const Clocks& clocks);

 private:
  DbState(std::filesystem::path path, Connection conn) : path_(std::move(path)), conn_(std::move(conn)) {}

  std::filesystem::path path_;
  FairSharedMutex mutex_;
  // Readers that share the lock take turns on the connection with this one.
  std::mutex shared_reads_;
  Connection conn_;
  std::shared_ptr<KeptTimeline> kept_;
};

// Switches a freshly opened connection to the WAL journal and foreign keys.
Status configure_working_connection(Connection& conn);

}  // namespace tidemarrow::db
