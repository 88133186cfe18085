#pragma once
// The time a command works by comes from its call: the context's clock is
// the app clock the transport was given at start-up (fixed in tests), and
// the database operations read it through db::Clocks.

#include "app/dispatch/context.hh"
#include "readmodel/db_state.hh"
#include "store/db_clocks.hh"

namespace tidemarrow::commands {

// Real UTC stamps, and "now" from the call's clock (for a context built
// without one, the system's instant in the app zone in force).
inline db::Clocks clocks_of(const dispatch::Context& ctx) { return db::Clocks{db::system_utc_clock(), ctx.clock}; }

// The call's "now" as zoned milliseconds of the app zone.
inline ZonedMs now_of(const dispatch::Context& ctx, const db::DbState& db) {
  return ctx.clock ? ctx.clock() : zoned_ms_at_utc(*db.calendar(), db::system_utc_now_ms());
}

}  // namespace tidemarrow::commands
