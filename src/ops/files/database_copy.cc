#include "ops/files/database_copy.hh"

#include <system_error>

#include "base/private_files.hh"

namespace tidemarrow::db {

namespace fs = std::filesystem;

namespace {

// Whether `destination` names the same file as `path`, or would once it
// exists: both are compared after resolving links and dots.
bool names_same_file(const fs::path& destination, const fs::path& path) {
  std::error_code ec;
  if (fs::equivalent(destination, path, ec) && !ec) return true;
  const fs::path a = fs::weakly_canonical(destination, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(path, ec);
  return !ec && a == b;
}

bool is_database_or_companion(const fs::path& destination, const fs::path& db_path) {
  return names_same_file(destination, db_path) || names_same_file(destination, db_path.string() + "-wal") ||
         names_same_file(destination, db_path.string() + "-shm") ||
         names_same_file(destination, db_path.string() + "-journal");
}

}  // namespace

Status vacuum_into_place(Connection& conn, const fs::path& target) {
  TRY_ASSIGN(const fs::path temporary, create_temporary_beside(target));
  auto fail = [&](Error error) -> Status {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return error;
  };
  // An absolute path never begins with "file:", so it is never read as a URI.
  std::error_code ec;
  const fs::path absolute = fs::absolute(temporary, ec);
  if (ec) return fail(make_error(ec.message()));
  Status vacuumed = conn.execute("VACUUM INTO ?1", absolute.string());
  if (!vacuumed.ok()) return fail(std::move(vacuumed).error());
  Status synced = sync_path(temporary);
  if (!synced.ok()) return fail(std::move(synced).error());
  Status placed = rename_into_place(temporary, target);
  if (!placed.ok()) return fail(std::move(placed).error());
  return {};
}

Status copy_database_file(DbState& state, const fs::path& destination) {
  if (is_database_or_companion(destination, state.path())) return make_error(std::string(kExportOverDatabase));
  TRY(create_private_folders(destination.parent_path()));
  DbState::Lock held = state.lock();
  return vacuum_into_place(held.conn(), destination);
}

}  // namespace tidemarrow::db
