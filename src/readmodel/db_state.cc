#include "readmodel/db_state.hh"

#include <shared_mutex>

#include "base/private_files.hh"
#include "readmodel/kept_timeline.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/calendar_inputs.hh"
#include "store/meta.hh"

namespace tidemarrow::db {

Status configure_working_connection(Connection& conn) {
  // journal_mode answers with a row (the mode now in force); run it to the end.
  TRY(conn.execute_batch("PRAGMA journal_mode = WAL"));
  TRY(conn.execute_batch("PRAGMA foreign_keys = ON"));
  return {};
}

Result<std::shared_ptr<DbState>> DbState::open(const std::filesystem::path& path) {
  TRY(create_private_folders(path.parent_path()));
  // SQLite would create the file with the umask's mode; create it first so
  // that it, and the "-wal" and "-shm" files that copy its mode, stay private.
  TRY(create_private_file(path));
  TRY_ASSIGN(Connection conn, Connection::open(path, OpenMode::ReadWrite));
  TRY(configure_working_connection(conn));
  TRY(derive_calendar_from_store(conn));
  conn.check_calendar_inputs();
  conn.settle_calendar();
  return std::shared_ptr<DbState>(new DbState(path, std::move(conn)));
}

DbState::Lock DbState::lock() {
  std::unique_lock<FairSharedMutex> held(mutex_);
  if (conn_.in_transaction()) (void)conn_.execute_batch("ROLLBACK");
  conn_.check_calendar_inputs();
  return Lock(std::move(held), *this);
}

DbState::Lock::~Lock() {
  if (!lock_.owns_lock()) return;
  // Readers that share the lock next must find the connection out of any
  // transaction and the kept timeline aware of every write.
  if (conn_->in_transaction()) (void)conn_->execute_batch("ROLLBACK");
  if (KeptTimeline* kept = conn_->kept()) kept->note_changes(*conn_);
  // Readers that do not take the lock find the calendar this holder left.
  conn_->settle_calendar();
}

void DbState::keep_timeline(bool on) {
  Lock held = lock();
  if (on && !kept_) kept_ = std::make_shared<KeptTimeline>();
  conn_.attach_kept(on ? kept_ : nullptr);
}

void DbState::keep_timeline_on(RowTextThreads threads) {
  Lock held = lock();
  kept_ = std::make_shared<KeptTimeline>(threads);
  conn_.attach_kept(kept_);
}

std::optional<PrewrittenJson> DbState::settled_timeline(SnapshotViewer viewer, const Clocks& clocks) {
  std::shared_lock<FairSharedMutex> shared(mutex_);
  const KeptTimeline* kept = conn_.kept();
  if (kept == nullptr) return std::nullopt;
  FileVersions versions;
  std::string anchor_start;
  std::string updated_at;
  {
    std::lock_guard turn(shared_reads_);
    auto read = read_file_versions(conn_);
    auto anchor = read_anchor_start(conn_);
    auto updated = read_updated_at(conn_, clocks.utc);
    if (!read.ok() || !anchor.ok() || !updated.ok()) return std::nullopt;
    versions = *read;
    anchor_start = std::move(*anchor);
    updated_at = std::move(*updated);
  }
  const std::shared_ptr<const TeamCalendar> cal = conn_.published_calendar();
  const ZonedMs cut_ms = history_cut_ms(clocks.zoned_now(*cal));
  if (!kept->settled(versions, cut_ms, cal.get(), conn_.open_holes(), true)) return std::nullopt;
  return write_later(kept->published(), viewer, std::move(anchor_start), std::move(updated_at), kept->history());
}

}  // namespace tidemarrow::db
