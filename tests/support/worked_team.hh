#pragma once
// A team with work in every row and a few Offline days that no longer hold
// eight hours: what a one-pass change of the whole team is compared on.

#include <filesystem>

#include "store/sql/connection.hh"
#include "base/times.hh"

namespace tidemarrow::testing {

// Nine tasks of 3 to 5 hours in every row, one after another from 09:00 on
// the day of `from`.
void fill_every_row_with_work(db::Connection& conn, ZonedMs from);

// One Offline slot from 9 January 2026 on an hour shorter, and the last one
// from 13 January taken away: those days no longer hold eight hours.
void shorten_two_offline_days(db::Connection& conn);

// A copy of the whole file at `path`, replacing any file there.
void copy_file_to(db::Connection& conn, const std::filesystem::path& path);

}  // namespace tidemarrow::testing
