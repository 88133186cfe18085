#pragma once
// Loading the timeline snapshot: the people, departments and rows, the slots
// of the recent past and the future with their comments, the open holes and
// the two stamps, narrowed to what the acting person may see.
//
// A load works by the calendar the connection derives from the stored
// settings and people, and drops the open holes that no longer hold. Without a kept timeline every load reads the database anew;
// with one (see kept_timeline.hh) the snapshots narrowed for a viewer are
// written from it as JSON text, in TimelineSnapshot::prewritten_json.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "readmodel/db_state.hh"
#include "readmodel/snapshot_viewer.hh"
#include "store/db_clocks.hh"
#include "store/snapshot_tables.hh"
#include "store/sql/connection.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// The history cut: the first instant of the app-zone day three days before
// the day of `now_zoned`. Slots that end before it (and their comments) are
// not loaded.
ZonedMs history_cut_ms(ZonedMs now_zoned);
// The same as stored slot time text, for the queries that compare it with
// the stored `end_at` text.
std::string history_cut_text(ZonedMs now_zoned);
// Whether a slot that ends at `end` is loaded from the cut `cut`: what the
// queries' text order (`end_at >= cut`) gives for the stored text of `end`,
// in which a year past 9999 ("+10000-...") sorts first.
bool is_shown_from(ZonedMs end, ZonedMs cut);

// The whole snapshot, unfiltered. The caller holds the DbState lock.
Result<TimelineSnapshot> load_snapshot(Connection& conn, const Clocks& clocks = default_clocks());

// The snapshot narrowed for a viewer: nothing = never signed in (everyone),
// "" = nobody. Always as records, loaded afresh. The caller holds the DbState
// lock.
Result<TimelineSnapshot> load_snapshot_for_viewer(Connection& conn, std::optional<std::string_view> viewer_id,
                                                  const Clocks& clocks = default_clocks());

// The snapshot that commands return: narrowed for `viewer`, written from
// the kept timeline when there is one. With it, and outside a
// transaction, it first lays out and stores the rows get_timeline's re-lay
// would (those the command left where the lay-out still moves them), so
// that the answer holds the rows as the next read leaves them and that
// read stores nothing. The caller holds the DbState lock.
Result<TimelineSnapshot> load_visible_snapshot(Connection& conn, SnapshotViewer viewer,
                                               const Clocks& clocks = default_clocks());

// load_visible_snapshot for a command that has just laid out and stored
// every row, found that a re-lay of every row leaves each as stored, and
// hands in every stored slot (grouped by row) as a read gives them: the
// kept timeline takes that lay-out and those slots rather than laying the
// team out again to confirm it and reading it. The caller holds the
// DbState lock.
Result<TimelineSnapshot> load_visible_snapshot_laid_out(Connection& conn, SnapshotViewer viewer,
                                                        std::vector<Slot> stored,
                                                        const Clocks& clocks = default_clocks());

// For a start that has just laid out and stored every row, outside a
// transaction, and found that a re-lay of every row leaves each as stored:
// hands every stored slot (grouped by row), as a read gives them, to the
// kept timeline, whose first lay-out step takes them rather than laying
// the team out and reading it again, while nothing was written since.
// Without a kept timeline, or inside a transaction, does nothing.
void keep_start_lay_out(Connection& conn, std::vector<Slot> stored);

// Takes the lock, loads the visible snapshot, logs a failure with the tag
// "db", releases the lock.
Result<TimelineSnapshot> lock_and_load_snapshot(DbState& state, SnapshotViewer viewer,
                                                const Clocks& clocks = default_clocks());

// The body of `get_timeline`: under the lock, re-lays every row from the
// stored slots (a failure is printed as "layout skipped: ..." and passed
// over), then loads the visible snapshot (a failure is logged with "db").
// When nothing moved nothing is written.
// With a kept timeline (see DbState::keep_timeline) the answer is its JSON
// text; a settled kept timeline answers without the exclusive lock.
// Nobody ("") is answered the empty snapshot with the stored stamps, and
// nothing is laid out for it.
Result<TimelineSnapshot> db_get_timeline(DbState& state, SnapshotViewer viewer, const Clocks& clocks);

// Leaves the kept timeline as the first get_timeline leaves it: every row
// laid out (storing what moved, as any read does) and the text for the
// viewers who see everyone written and kept. A service that has just
// started runs it once, so that its first reader does not wait for the
// whole team to be laid out and written. Without a kept timeline it only
// lays the rows out.
Status warm_timeline(DbState& state, const Clocks& clocks);

// db_get_timeline answered as records, also when the timeline is kept, for
// a caller that reads the snapshot itself.
Result<TimelineSnapshot> db_get_timeline_records(DbState& state, SnapshotViewer viewer, const Clocks& clocks);

}  // namespace tidemarrow::db
