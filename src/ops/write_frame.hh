#pragma once
// The frame the database operations run in. An operation first checks what
// needs no stored data (such a refusal is returned at once and not logged);
// then the frame takes the DbState lock and holds it to the end, runs the
// operation's checks and writes as one unit, logs any failure once the lock
// is held with the tag "db" (the same text is the answer), and answers: by
// default the stored timeline after the writes, narrowed for the viewer.
//
// One unit: one transaction (the caller's, when one is open). A refusal or
// failure at any step rolls back everything written and puts the open holes
// back as they were: a command that answers a refusal has changed nothing.
// The team calendar needs nothing put back: it is what the file holds.
//
// An operation that keeps part of its work whatever follows (update_slot's
// cleared estimate, an Asana import's skip-holidays choice), or that answers
// with what its writes found, runs on run_locked and makes its own units.

#include <type_traits>
#include <utility>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/sql/connection.hh"
#include "store/sql/logged_failure.hh"
#include "store/sql/transaction.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// Takes the lock, runs `body` (a function of the held connection returning a
// Result) and logs its failure with the tag "db" while the lock is held.
template <class Body>
auto run_locked(DbState& state, Body&& body) -> std::invoke_result_t<Body&, Connection&> {
  DbState::Lock held = state.lock();
  return log_db_failure(body(held.conn()));
}

// Runs `write` as one unit and commits it; a failure rolls back everything
// `write` did. Call it only while no transaction is open.
template <class Write>
Status write_in_transaction(Connection& conn, Write&& write) {
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  TRY(std::forward<Write>(write)());
  return commit_transaction(tx);
}

// Runs `write` as one unit: inside the caller's open transaction, else in
// one of its own. When it fails, everything it wrote is rolled back (by the
// caller's transaction, or its own) and the open holes are put back as they
// were.
template <class Write>
Status write_all_or_nothing(Connection& conn, Write&& write) {
  const OpenHoles holes_before = conn.open_holes();
  Status done = write_as_one(conn, std::forward<Write>(write));
  if (!done.ok()) conn.open_holes() = holes_before;
  return done;
}

// The frame: under the lock, `write(conn)` (checks and writes, a Status) as
// one unit, then `answer(conn)` once it is committed.
template <class Write, class Answer>
auto run_write(DbState& state, Write&& write, Answer&& answer) -> std::invoke_result_t<Answer&, Connection&> {
  using Answered = std::invoke_result_t<Answer&, Connection&>;
  return run_locked(state, [&](Connection& conn) -> Answered {
    TRY(write_all_or_nothing(conn, [&] { return write(conn); }));
    return answer(conn);
  });
}

// The answer most writes give: the stored timeline, narrowed for `viewer`,
// with its rows as the next read leaves them (see load_visible_snapshot).
Result<TimelineSnapshot> snapshot_after_write(Connection& conn, SnapshotViewer viewer, const Clocks& clocks);

// The frame with that answer.
template <class Write>
Result<TimelineSnapshot> run_write(DbState& state, SnapshotViewer viewer, const Clocks& clocks, Write&& write) {
  return run_write(state, std::forward<Write>(write),
                   [&](Connection& conn) { return snapshot_after_write(conn, viewer, clocks); });
}

}  // namespace tidemarrow::db
