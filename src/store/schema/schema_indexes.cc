#include "store/schema/schema_indexes.hh"

#include <array>

#include "store/sql/transaction.hh"

namespace tidemarrow::db {

namespace {

const std::array kIndexes{
    // A row's slots in their order: every read and rewrite of one row.
    IndexSpec{"slots_by_row", "slots", "(row_id, sort_order)"},
    // The later pieces of a task (`id = ? OR part_of = ?`).
    IndexSpec{"slots_by_task", "slots", "(part_of)"},
    // The slots of one Asana task, at each import and hand-over.
    IndexSpec{"slots_by_asana_task", "slots", "(asana_gid)"},
    // A slot's comments, moved or removed with it.
    IndexSpec{"comments_by_slot", "comments", "(slot_id)"},
    // The feed newest first, and its pruning by age.
    IndexSpec{"updates_by_time", "updates", "(created_at)"},
    // A person's rows in their order.
    IndexSpec{"person_rows_by_person", "person_rows", "(assignee_id, sort_order)"},
    // The slots the repairs at every open change or look at.
    IndexSpec{"slots_flex_breaks", "slots", "(id)", kFlexBreakSlots},
    IndexSpec{"slots_locked", "slots", "(part_of)", kLockedSlots},
    IndexSpec{"slots_mistitled_offline", "slots", "(id)", kMistitledOfflineSlots},
    IndexSpec{"slots_legacy_status", "slots", "(id)", kLegacyStatusSlots},
    // The rows that hold Offline slots, read from the index alone.
    IndexSpec{"slots_offline_by_row", "slots", "(row_id, assignee_id, delta)", kOfflineRowSlots},
};

}  // namespace

std::span<const IndexSpec> schema_indexes() { return kIndexes; }

std::string create_index_sql(const IndexSpec& index) {
  std::string sql = "CREATE INDEX IF NOT EXISTS ";
  sql += index.name;
  sql += " ON ";
  sql += index.table;
  sql += ' ';
  sql += index.columns;
  if (!index.where.empty()) {
    sql += " WHERE ";
    sql += index.where;
  }
  return sql;
}

Status create_schema_indexes(Connection& conn) {
  std::string batch;
  for (const IndexSpec& index : kIndexes) {
    batch += create_index_sql(index);
    batch += ";\n";
  }
  if (conn.in_transaction()) return conn.execute_batch(batch);
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(conn.execute_batch(batch));
  return commit_transaction(tx);
}

}  // namespace tidemarrow::db
