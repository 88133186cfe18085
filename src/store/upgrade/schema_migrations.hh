#pragma once
// Bringing any planning file (new, old or current) to the current schema.
// No version number drives it: every step checks the state itself (a table
// that does not exist, a column that is missing, a one-time flag not yet
// set, rows not yet in shape) and does nothing when there is nothing to do,
// so the same fixed sequence runs at every open. Each statement commits by
// itself; only the steps that say so use a transaction.

#include <cstdint>
#include <ostream>
#include <string>

#include "base/result.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "store/upgrade/day_length_migrations.hh"
#include "store/upgrade/seed_people.hh"

namespace tidemarrow::db {

// The people whose name matches this LIKE pattern are the candidates of the
// one-time choice of a general admin (the first by sort order wins). It is
// a configured value (TIDEMARROW_GENERAL_ADMIN), bound as a statement
// parameter; by default the name of the first seeded person, which is also
// the login of the first default account.
inline constexpr std::string_view kGeneralAdminNamePattern = kSeedPersonNames[0].first_name;

struct SchemaOptions {
  // utc: the new anchor start (midnight UTC, 4 days back) and the stamps of
  // the re-layout; app_now: the cut-off of the feed pruning.
  Clocks clocks;
  // Re-lays every stored row and saves what moved. Empty: relayout_and_save
  // with clocks.utc.
  RelayoutFn relayout;
  std::string general_admin_pattern = std::string(kGeneralAdminNamePattern);
};

// Runs the whole upgrade sequence; the first failing step ends it with its
// error text, and the steps already done stay done. A failed re-layout on
// open is not a failure: it is printed to `err` and the open goes on.
Status ensure_schema(Connection& conn, std::ostream& err, const SchemaOptions& options = {});

// Whether any slot is stored.
Result<bool> has_slots(Connection& conn);
// Whether `meta` holds "slots_cleared".
Result<bool> slots_cleared_flag(Connection& conn);

// The anchor start of a new timeline: midnight UTC of the current UTC date
// minus 4 days, as "YYYY-MM-DDT00:00:00.000Z".
std::string new_anchor_start(UtcMs utc_now);

// While the stored anchor is still the default, stores a new one and
// re-lays the whole timeline once; a failed re-layout is printed as
// "layout on open skipped: " + text, and the new anchor stays.
Status layout_on_open(Connection& conn, const RelayoutFn& relayout, std::ostream& err, const UtcClock& clock);

}  // namespace tidemarrow::db
