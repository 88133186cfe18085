/*
 * Throws away a person's Offline slots from an instant on, in each of the person's rows, along
 * with the keys that mark those days as laid, and then has relay_offline_first_rows fill the
 * coming days. The keys must go before the refill, which passes over a day whose key is still set.
 * The refill walks every first row, not just this person's, and counts its days from `now_ms`
 * rather than `from_ms`.
 */
#include "ops/offline/person_offline_days.hh"

#include <optional>
#include <string>
#include <vector>

#include "ops/offline/offline_relayout_db.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/row_readers.hh"
#include "store/save_slots.hh"
#include "store/slot_queries.hh"
#include "store/sql/row_collect.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

constexpr Duration kComingDays = 8 * kOneDay;

Status relay_in_open_transaction(Connection& conn, std::string_view person_id, ZonedMs from_ms,
                                 ZonedMs now_ms) {
  TRY_ASSIGN(const auto row_ids, query_rows(conn, "SELECT id FROM person_rows WHERE assignee_id = ?1",
                                            RowPolicy::Skip, [](const Statement& row) { return row.text(0); },
                                            person_id));
  const ZonedMs day0 = day_start_of(from_ms);

  for (const std::string& row_id : row_ids) {
    TRY_ASSIGN(std::vector<Slot> slots, slots_of_row(conn, row_id));
    // An Offline slot that began before `from_ms` stays, even when it reaches past that instant.
    std::erase_if(slots, [&](const Slot& s) {
      if (!s.is_offline()) return false;
      return s.start_at >= from_ms;
    });
    TRY(save_slots(conn, row_id, slots));

    TRY_ASSIGN(const auto keys, meta_keys_at_or_above(conn, meta_key::flex_row_prefix(row_id), day0.ms()));
    for (const std::string& key : keys) TRY(delete_meta_key(conn, key));
  }
  return relay_offline_first_rows(conn, now_ms, now_ms + kComingDays, conn.calendar().skip_holidays());
}

}  // namespace

Status relay_person_offline(Connection& conn, std::string_view person_id, ZonedMs from_ms, ZonedMs now_ms) {
  // A transaction the caller has open is used as it is and left for the caller to commit or roll
  // back.
  if (conn.in_transaction()) return relay_in_open_transaction(conn, person_id, from_ms, now_ms);
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(relay_in_open_transaction(conn, person_id, from_ms, now_ms));
  return commit_transaction(tx);
}

}  // namespace tidemarrow::db
