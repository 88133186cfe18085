#pragma once
// Two upkeep steps of the people and feed data that the schema step runs at
// every open: the feed loses items older than three days, and departments
// and people lose admins and leads that no longer fit. Neither opens a
// transaction of its own.

#include <cstdint>

#include "base/result.hh"
#include "base/times.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

// How long a feed item is kept: three days.
inline constexpr Duration kFeedKeep{259'200'000};

// Removes the feed items created more than three days before `now_ms`
// (zoned ms), their read and hidden marks first. The first failing
// statement ends it with the database's message.
Status prune_updates(Connection& conn, ZonedMs now_ms);

// A department keeps its admin only while that person belongs to it; a
// person keeps their lead only while the lead is someone else, the person
// has a department, and the lead is a team lead of that same department.
Status repair_leads_and_admins(Connection& conn);

}  // namespace tidemarrow::db
