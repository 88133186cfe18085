/*
 * Deletes old feed items and blanks references between people and departments that no longer hold,
 * using set-wide SQL statements.
 */
#include "store/upgrade/feed_and_people_upkeep.hh"

namespace tidemarrow::db {

Status prune_updates(Connection& conn, ZonedMs now_ms) {
  const std::int64_t cutoff = (now_ms - kFeedKeep).ms();
  // Marks are found through their items, so the items must still exist here. One created exactly
  // at the cutoff stays.
  TRY(conn.execute("DELETE FROM update_reads WHERE update_id IN (SELECT id FROM updates WHERE created_at < ?1)",
                   cutoff));
  return conn.execute("DELETE FROM updates WHERE created_at < ?1", cutoff);
}

Status repair_leads_and_admins(Connection& conn) {
  TRY(conn.execute(
      "UPDATE teams SET admin_id = '' WHERE admin_id != '' AND NOT EXISTS ("
      "SELECT 1 FROM assignees a WHERE a.id = teams.admin_id AND a.team_id = teams.id)"));
  return conn.execute(
      "UPDATE assignees SET lead_id = '' WHERE lead_id != '' AND ("
      "lead_id = id OR team_id = '' OR NOT EXISTS ("
      "SELECT 1 FROM assignees l WHERE l.id = assignees.lead_id AND l.admin != 0 AND l.team_id = assignees.team_id))");
}

}  // namespace tidemarrow::db
