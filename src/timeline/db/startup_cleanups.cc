/*
 * Builds the list of start-up steps that bring stored Offline slots in line with people's day
 * starts, each pairing a prefix for its failure text with a function run on the connection. A
 * stored flag keeps the first step from repeating once it has succeeded; the others have no such
 * guard here.
 */
#include "timeline/db/startup_cleanups.hh"

#include <algorithm>
#include <string>
#include <utility>

#include "timeline/db/eight_hour_check.hh"
#include "timeline/db/meta.hh"
#include "timeline/db/meta_keys.hh"
#include "timeline/db/offline_relayout_db.hh"
#include "timeline/db/person_offline_days.hh"
#include "timeline/db/row_collect.hh"
#include "timeline/db/snapshot_loading.hh"
#include "timeline/db/transaction.hh"
#include "timeline/math/calendar.hh"
#include "timeline/math/engine_settings.hh"

namespace tidemarrow::db {
namespace {

// Eight days: 8 * 86,400,000 ms.
constexpr std::int64_t kComingDaysMs = 691'200'000;

struct PersonAnchors {
  std::string id;
  std::string anchors;
};

}  // namespace

Status relay_offline_on_personal_clock(Connection& conn, std::int64_t now_ms) {
  TRY_ASSIGN(const bool done, meta_flag_is_set(conn, meta_key::kOfflineClockRelaid));
  if (done) return {};
  TRY_ASSIGN(const auto people, query_rows(conn, "SELECT id, day_anchors FROM assignees", RowPolicy::Skip,
                                           [](const Statement& row) -> Result<PersonAnchors> {
                                             TRY_ASSIGN(std::string id, row.text(0));
                                             TRY_ASSIGN(std::string anchors, row.text(1));
                                             return PersonAnchors{std::move(id), std::move(anchors)};
                                           }));
  for (const PersonAnchors& person : people) {
    // Text that does not parse gives an empty history, so that person is passed over like one
    // whose offsets are all 0.
    const auto history = parse_day_anchors(person.anchors);
    const bool shifted = std::any_of(history.begin(), history.end(), [](const DayAnchor& a) { return a.offset_ms != 0; });
    if (!shifted) continue;
    // With a 2 h offset in effect and no personal zone, Tuesday 01:00 still belongs to Monday's
    // window, so the relay starts from Tuesday 02:00.
    TRY(relay_person_offline(conn, person.id, day_window_ms(person.id, now_ms).next_start, now_ms));
  }
  // Set last, so after a failed relay the next run goes through everyone again, including people
  // already re-laid.
  return set_meta_flag(conn, meta_key::kOfflineClockRelaid);
}

Status lay_coming_offline_days(Connection& conn, std::int64_t now_ms) {
  // An early return below destroys tx, which rolls back, so the coming days are stored all or
  // none.
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(relay_offline_first_rows(conn, now_ms, now_ms + kComingDaysMs, SKIP_HOLIDAYS.load()));
  return commit_transaction(tx);
}

std::vector<StartupCleanup> offline_startup_cleanups(ZonedClock now) {
  return {
      {"offline relay skipped: ", [now](Connection& conn) { return relay_offline_on_personal_clock(conn, now()); }},
      {"offline days skipped: ", [now](Connection& conn) { return lay_coming_offline_days(conn, now()); }},
      {"offline day-start check skipped: ",
       [now](Connection& conn) { return relay_offline_slots(conn, std::nullopt, now()); }},
      {"8-hour check skipped: ", [now](Connection& conn) { return check_eight_hour_days(conn, now()); }},
  };
}

}  // namespace tidemarrow::db
