#pragma once
// A team with work in every row and a few Offline days that no longer hold
// eight hours: what a one-pass change of the whole team is compared on.

#include <filesystem>
#include <string>

#include "store/sql/connection.hh"
#include "base/times.hh"
#include "readmodel/db_state.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::testing {

// Nine tasks of 3 to 5 hours in every row, one after another from 09:00 on
// the day of `from`.
void fill_every_row_with_work(db::Connection& conn, ZonedMs from);

// One Offline slot from 9 January 2026 on an hour shorter, and the last one
// from 13 January taken away: those days no longer hold eight hours.
void shorten_two_offline_days(db::Connection& conn);

// A copy of the whole file at `path`, replacing any file there.
void copy_file_to(db::Connection& conn, const std::filesystem::path& path);

// Every stored slot, comment and meta value but the write stamp, as one
// text in a fixed order. A new Offline slot gets a random id, so Offline
// slots are shown without theirs; the marks of the rows' checks count
// writes, not content, and are left out.
std::string stored_without_random(db::DbState& state);

// The answer's text with the random ids of Offline slots taken out, and
// the rows' versions, which name those ids; without the write stamp too
// when it comes from the machine's clock.
std::string answer_without_random(const TimelineSnapshot& snap, bool without_write_stamp = false);

}  // namespace tidemarrow::testing
