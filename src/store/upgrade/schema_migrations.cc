#include "store/upgrade/schema_migrations.hh"

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/save_slots.hh"
#include "store/schema/offline_checks.hh"
#include "store/schema/schema_columns.hh"
#include "store/schema/schema_indexes.hh"
#include "store/schema/schema_tables.hh"
#include "store/upgrade/feed_and_people_upkeep.hh"
#include "store/upgrade/person_row_repairs.hh"
#include "store/upgrade/seed_people.hh"
#include "store/upgrade/slot_repairs.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {

namespace {

constexpr Duration kAnchorLead = 4 * kOneDay;

// One batch creating, where missing, the tables whose first CREATE TABLE
// belongs to this step, with their base columns.
Status create_tables_of_step(Connection& conn, int step) {
  std::string batch;
  for (const TableSpec& table : schema_tables()) {
    if (table.created_by_step != step) continue;
    batch += create_table_sql(table, ColumnSet::Base);
    batch += ";\n";
  }
  return conn.execute_batch(batch);
}

// The columns that the steps `first` to `last` add, step by step.
Status add_columns_of_steps(Connection& conn, int first, int last) {
  for (int step = first; step <= last; ++step) {
    for (const TableSpec& table : schema_tables()) {
      for (const ColumnSpec& column : table.columns) {
        if (column.added_by_step == step) TRY(add_column_if_missing(conn, table.name, column.name, column.definition));
      }
    }
  }
  return {};
}

// A one-time data step: runs `work` while the flag is absent, then sets it.
template <class Work>
Status once(Connection& conn, std::string_view flag, Work work) {
  TRY_ASSIGN(const bool done, meta_flag_is_set(conn, flag));
  if (done) return {};
  TRY(work());
  return set_meta_flag(conn, flag);
}

Status choose_general_admin(Connection& conn, std::string_view pattern) {
  return once(conn, meta_key::kGeneralAdminSet, [&] {
    return conn.execute(
        "UPDATE assignees SET general_admin = 1 WHERE id = (SELECT id FROM assignees WHERE name LIKE ?1 "
        "ORDER BY sort_order LIMIT 1)",
        pattern);
  });
}

Status fill_department_admins(Connection& conn) {
  return once(conn, meta_key::kDepartmentAdminField, [&] {
    return conn.execute_batch(
        "UPDATE teams SET admin_id = COALESCE((SELECT a.id FROM assignees a\n"
        "WHERE a.team_id = teams.id AND a.admin != 0 AND a.lead_id = '' ORDER BY a.sort_order LIMIT 1), '')\n"
        "WHERE admin_id = '';\n"
        "UPDATE assignees SET lead_id = '' WHERE admin != 0 AND lead_id != ''\n"
        "AND lead_id IN (SELECT admin_id FROM teams WHERE id = assignees.team_id);");
  });
}

Status clear_asana_roles(Connection& conn) {
  return once(conn, meta_key::kAsanaRolesCleared, [&] {
    return conn.execute("UPDATE assignees SET role = '' WHERE role = 'Asana' AND asana_gid != ''");
  });
}

Status run_slot_repairs(Connection& conn, const RelayoutFn& relayout, std::ostream& err) {
  TRY(migrate_to_12_hour_days(conn));
  TRY(retitle_flex_breaks(conn));
  TRY(unlock_repair(conn));
  TRY(classify_delta_kinds(conn));
  TRY(repair_fixed_slots(conn));
  TRY(migrate_to_24_hour_days(conn, relayout, err));
  return retitle_delta_slots(conn);
}

// The rows' marks and what the start checks remember of each row. A file
// that gains the table drops what an earlier release remembered in `meta`.
Status add_row_marks(Connection& conn) {
  TRY_ASSIGN(const bool existed,
             conn.query_one("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)",
                            [](const Statement& row) -> Result<bool> {
                              TRY_ASSIGN(const std::int64_t found, row.integer(0));
                              return found != 0;
                            },
                            kOfflineChecksTable));
  if (!existed) {
    TRY(create_tables_of_step(conn, 34));
    TRY(delete_meta_keys_with_prefix(conn, meta_key::kOfflineCheckedPrefix));
  }
  return install_row_mark_triggers(conn);
}

Status store_anchor_start(Connection& conn, const UtcClock& clock) {
  return conn.execute("INSERT OR REPLACE INTO meta (key, value) VALUES ('anchor_start', ?1)",
                      new_anchor_start(clock()));
}

}  // namespace

Result<bool> has_slots(Connection& conn) {
  // One probe: counting would read a whole index.
  return conn.query_one("SELECT EXISTS (SELECT 1 FROM slots)", [](const Statement& row) -> Result<bool> {
    TRY_ASSIGN(const std::int64_t found, row.integer(0));
    return found != 0;
  });
}

Result<bool> slots_cleared_flag(Connection& conn) {
  TRY_ASSIGN(const auto found, conn.query_optional("SELECT 1 FROM meta WHERE key = 'slots_cleared'",
                                                   [](const Statement&) -> Result<bool> { return true; }));
  return found.has_value();
}

std::string new_anchor_start(UtcMs utc_now) {
  return format_utc_stamp(UtcMs(day_start_of(utc_now.ms())) - kAnchorLead);
}

Status layout_on_open(Connection& conn, const RelayoutFn& relayout, std::ostream& err, const UtcClock& clock) {
  TRY_ASSIGN(const std::string anchor, read_anchor_start(conn));
  if (anchor != meta_key::kDefaultAnchorStart) return {};
  TRY(store_anchor_start(conn, clock));
  if (!relayout) return {};
  if (Status laid = relayout(conn); !laid.ok()) err << "layout on open skipped: " << laid.error_text() << '\n';
  return {};
}

Status ensure_schema(Connection& conn, std::ostream& err, const SchemaOptions& options) {
  const UtcClock& utc = options.clocks.utc;
  const RelayoutFn relayout =
      options.relayout ? options.relayout : RelayoutFn([&utc](Connection& c) { return relayout_and_save(c, utc); });

  TRY(create_tables_of_step(conn, 1));
  TRY(add_columns_of_steps(conn, 2, 4));
  TRY(create_tables_of_step(conn, 5));
  TRY(add_columns_of_steps(conn, 6, 6));
  TRY(create_tables_of_step(conn, 7));
  TRY(prune_updates(conn, options.clocks.zoned_now(conn.calendar())));
  TRY(add_columns_of_steps(conn, 9, 27));
  TRY(repair_leads_and_admins(conn));
  TRY(add_columns_of_steps(conn, 29, 29));
  TRY(fill_department_admins(conn));
  TRY(clear_asana_roles(conn));
  TRY(add_columns_of_steps(conn, 33, 33));
  // Once every slot column exists: the triggers compare them all.
  TRY(add_row_marks(conn));
  // Once every indexed column exists; the repairs below already use them.
  TRY(create_schema_indexes(conn));
  TRY(run_slot_repairs(conn, relayout, err));
  // The comments of Asana-linked slots are not kept from one open to the
  // next (no flag: this runs every time). Each comment looks its slot up by
  // key: the comments are few beside the slots.
  TRY(conn.execute("DELETE FROM comments WHERE EXISTS (SELECT 1 FROM slots WHERE slots.id = comments.slot_id AND "
                   "slots.asana_gid != '')"));
  TRY(upsert_seed_people(conn));
  // After the seeding, so that on a new file the seeded people can match:
  // otherwise nobody could ever set up departments, leads and roles. The
  // flag keeps it to once per file, also for files where it already ran.
  TRY(choose_general_admin(conn, options.general_admin_pattern));

  TRY_ASSIGN(const bool any_slot, has_slots(conn));
  TRY(backfill_person_rows(conn));
  TRY(rename_legacy_statuses(conn));
  TRY_ASSIGN(const bool cleared, slots_cleared_flag(conn));
  if (any_slot || cleared) {
    TRY(layout_on_open(conn, relayout, err, utc));
  } else {
    // An empty timeline starts near today at every open.
    TRY(store_anchor_start(conn, utc));
  }
  TRY(backfill_person_rows(conn));
  TRY(dedupe_person_rows(conn));
  return conn.execute("INSERT OR REPLACE INTO meta (key, value) VALUES ('schema_version', ?1)",
                      std::string_view("1"));
}

}  // namespace tidemarrow::db
