#include "timeline/db/db_state.hh"

#include "timeline/db/private_files.hh"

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
  return std::shared_ptr<DbState>(new DbState(path, std::move(conn)));
}

DbState::Lock DbState::lock() {
  std::unique_lock<std::mutex> held(mutex_);
  if (conn_.in_transaction()) (void)conn_.execute_batch("ROLLBACK");
  return Lock(std::move(held), conn_);
}

}  // namespace tidemarrow::db
