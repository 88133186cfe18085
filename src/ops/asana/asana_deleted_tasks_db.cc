/*
 * Deletes the slots of Asana tasks by gid, and lists the gids whose local work is finished. The
 * batch removal runs the per-gid delete for each gid inside one write and touches the update time
 * once at the end. The list and the meta read and write each take the lock for themselves, so the
 * database may change between two such calls.
 */
#include "ops/asana/asana_deleted_tasks_db.hh"

#include "ops/asana/asana_import_db.hh"
#include "store/meta.hh"
#include "store/sql/row_collect.hh"

namespace tidemarrow::db {

Status delete_asana_task_slots(Connection& conn, std::string_view gid) {
  if (gid.empty()) return {};
  // Comments go first: the subquery finds them through their slots, so once the slots are gone it
  // would match nothing.
  TRY(conn.execute("DELETE FROM comments WHERE slot_id IN (SELECT id FROM slots WHERE asana_gid = ?1)", gid));
  return conn.execute("DELETE FROM slots WHERE asana_gid = ?1", gid);
}

Result<TimelineSnapshot> delete_asana_tasks(DbState& state, const std::vector<std::string>& gids,
                                            const SlotActor& actor, const Clocks& clocks) {
  return run_write(state, actor.viewer(), clocks, [&](Connection& conn) -> Status {
    for (const std::string& gid : gids) TRY(delete_asana_task_slots(conn, gid));
    return touch_updated_at(conn, clocks.utc);
  });
}

Result<std::vector<std::string>> finished_asana_gids(DbState& state) {
  // A row that does not read is passed over and a failure half-way ends the
  // list: the sweep then asks Asana about fewer tasks, never about wrong ones.
  return run_locked(state, [&](Connection& conn) {
    // A gid with one done and one started slot is left out; one with three done slots is listed
    // once.
    return query_rows(conn,
                      "SELECT DISTINCT asana_gid FROM slots WHERE asana_gid != '' AND status = 'done'\n"
                      "  AND asana_gid NOT IN (SELECT asana_gid FROM slots WHERE status IN "
                      "('pending', 'return', 'started'))",
                      RowPolicy::Skip, [](const Statement& row) { return row.text(0); });
  });
}

Result<std::optional<std::string>> meta_get_locked(DbState& state, const std::string& key) {
  return run_locked(state, [&](Connection& conn) { return read_meta_value(conn, key); });
}

Status meta_set_locked(DbState& state, const std::string& key, const std::string& value) {
  return run_locked(state, [&](Connection& conn) { return write_meta_value(conn, key, value); });
}

}  // namespace tidemarrow::db
