/*
 * Seeds people and teams and reads single values back, each helper holding the database lock for
 * its own statement only. A test that already holds the lock, for instance through
 * TestDatabase::conn(), should not count on these helpers being able to take it again. SQL errors
 * are thrown, while a query without rows is an ordinary empty result.
 */
#include "support/people_fixture.hh"

#include <stdexcept>

namespace tidemarrow::testing {

void add_person(TestDatabase& db, const PersonSpec& p) {
  auto held = db.state().lock();
  auto done = held.conn().execute(
      "INSERT INTO assignees (id, name, avatar_color, sort_order, team_id, admin, lead_id, general_admin) "
      "VALUES (?1, ?1, '#336699', ?2, ?3, ?4, ?5, ?6)",
      p.id, p.sort_order, p.team_id, p.admin ? 1 : 0, p.lead_id, p.general_admin ? 1 : 0);
  if (!done.ok()) throw std::runtime_error("cannot insert a person: " + done.error_text());
}

void add_team(TestDatabase& db, std::string_view id, std::string_view name, std::int64_t sort_order,
              std::string_view admin_id) {
  auto held = db.state().lock();
  auto done = held.conn().execute("INSERT INTO teams (id, name, sort_order, admin_id) VALUES (?1, ?2, ?3, ?4)", id,
                                  name, sort_order, admin_id);
  if (!done.ok()) throw std::runtime_error("cannot insert a team: " + done.error_text());
}

std::optional<std::string> text_at(TestDatabase& db, std::string_view sql, std::string_view arg) {
  auto held = db.state().lock();
  auto found = held.conn().query_optional(
      sql, [](const db::Statement& row) { return row.text(0); }, arg);
  if (!found.ok()) throw std::runtime_error(std::string(sql) + ": " + found.error_text());
  // Unwraps only the outer result; the optional inside stays empty when no row matched.
  return *found;
}

std::optional<std::int64_t> integer_at(TestDatabase& db, std::string_view sql, std::string_view arg) {
  auto held = db.state().lock();
  // An empty arg means the query has no parameter, so nothing is bound. An empty text therefore
  // cannot be passed as a parameter here, unlike in text_at().
  auto found = arg.empty() ? held.conn().query_optional(sql, [](const db::Statement& row) { return row.integer(0); })
                           : held.conn().query_optional(
                                 sql, [](const db::Statement& row) { return row.integer(0); }, arg);
  if (!found.ok()) throw std::runtime_error(std::string(sql) + ": " + found.error_text());
  return *found;
}

bool meta_has(TestDatabase& db, std::string_view key) {
  // Asks whether the row exists, not what it holds: a key stored with an empty text still counts.
  return text_at(db, "SELECT value FROM meta WHERE key = ?1", key).has_value();
}

void run_sql(TestDatabase& db, std::string_view sql) {
  auto held = db.state().lock();
  must(held.conn(), sql);
}

db::Clocks fixed_clocks(std::int64_t utc_ms, std::int64_t zoned_now_ms) {
  db::Clocks clocks;
  // Both lambdas capture their number by value, so the clocks stay valid after this function
  // returns. The two times are independent; neither is converted from the other, so the caller
  // picks a matching pair.
  clocks.utc = [utc_ms] { return UtcMs(utc_ms); };
  clocks.app_now = [zoned_now_ms] { return ZonedMs(zoned_now_ms); };
  return clocks;
}

}  // namespace tidemarrow::testing
