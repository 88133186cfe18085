#pragma once
// People, departments and stored values for the people, comment and feed
// tests, on a real test database. Each helper takes the lock itself and
// releases it, so the operations under test can take it afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/db_clocks.hh"
#include "support/db_fixture.hh"

namespace tidemarrow::testing {

struct PersonSpec {
  std::string id;
  std::string team_id;
  bool admin = false;
  std::string lead_id;
  std::int64_t sort_order = 0;
  bool general_admin = false;

  PersonSpec& team(std::string_view t) {
    team_id = t;
    return *this;
  }
  PersonSpec& lead_of_team() {
    admin = true;
    return *this;
  }
  PersonSpec& lead(std::string_view l) {
    lead_id = l;
    return *this;
  }
  PersonSpec& order(std::int64_t o) {
    sort_order = o;
    return *this;
  }
  PersonSpec& chief() {
    general_admin = true;
    return *this;
  }
};
// A person with only an id; the setters above add the rest.
inline PersonSpec person(std::string_view id) {
  PersonSpec p;
  p.id = id;
  return p;
}

void add_person(TestDatabase& db, const PersonSpec& person);
void add_team(TestDatabase& db, std::string_view id, std::string_view name = "Team", std::int64_t sort_order = 0,
              std::string_view admin_id = "");

// One text or integer column of the first row of a query with one text
// parameter; nothing when there is no row.
std::optional<std::string> text_at(TestDatabase& db, std::string_view sql, std::string_view arg);
std::optional<std::int64_t> integer_at(TestDatabase& db, std::string_view sql, std::string_view arg = "");
bool meta_has(TestDatabase& db, std::string_view key);
void run_sql(TestDatabase& db, std::string_view sql);

// Fixed clocks: real UTC and zoned "now".
db::Clocks fixed_clocks(std::int64_t utc_ms, std::int64_t zoned_now_ms);

}  // namespace tidemarrow::testing
