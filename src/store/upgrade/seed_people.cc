/*
 * Builds the default people by joining two tables by index, the shapes here and the configured
 * names in the header, and upserts them into `assignees`. Markers in `meta` decide for each person
 * between skipping, adding only and overwriting. A failing statement returns before the commit at
 * the end.
 */
#include "store/upgrade/seed_people.hh"

#include <string>

#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/sql/transaction.hh"

namespace tidemarrow::db {

namespace {

struct SeedShape {
  std::string_view id;
  std::string_view role;
  std::string_view avatar_color;
};

// The order must match kSeedPersonNames and also sets the sort order: index 1 joins "assignee-3"
// with "Bruno" at position 1.
constexpr std::array<SeedShape, 3> kSeedShapes{{
    {"assignee-1", "Design", "#0ea5e9"},
    {"assignee-3", "Front-End", "#3b82f6"},
    {"assignee-2", "Back-End", "#64748b"},
}};

}  // namespace

std::vector<Assignee> seed_people() {
  std::vector<Assignee> people;
  people.reserve(kSeedShapes.size());
  for (std::size_t i = 0; i < kSeedShapes.size(); ++i) {
    Assignee person;
    person.id = std::string(kSeedShapes[i].id);
    person.name = std::string(kSeedPersonNames[i].first_name);
    person.role = std::string(kSeedShapes[i].role);
    person.avatar_color = std::string(kSeedShapes[i].avatar_color);
    person.avatar_url = "/avatars/" + std::string(kSeedPersonNames[i].avatar_file) + ".jpg";
    person.sort_order = static_cast<std::int64_t>(i);
    people.push_back(std::move(person));
  }
  return people;
}

Status upsert_seed_people(Connection& conn) {
  TRY_ASSIGN(const bool customized, meta_flag_is_set(conn, meta_key::kAssigneesCustomized));
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  for (const Assignee& person : seed_people()) {
    TRY_ASSIGN(const bool deleted, meta_flag_is_set(conn, meta_key::deleted_assignee(person.id)));
    if (deleted) continue;
    if (customized) {
      // The position is worked out at insert time: stored orders 0, 1 and 5 give 6, and an empty
      // table gives -1 + 1 = 0.
      TRY(conn.execute(
          "INSERT OR IGNORE INTO assignees (id, name, role, avatar_color, avatar_url, sort_order)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, (SELECT COALESCE(MAX(sort_order), -1) + 1 FROM assignees))",
          person.id, person.name, person.role, person.avatar_color, person.avatar_url));
    } else {
      // An upsert instead of INSERT OR REPLACE, which would delete the old row and lose its
      // columns not listed here.
      TRY(conn.execute(
          "INSERT INTO assignees (id, name, role, avatar_color, avatar_url, sort_order)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
          "ON CONFLICT(id) DO UPDATE SET name = excluded.name, role = excluded.role,\n"
          "avatar_color = excluded.avatar_color, avatar_url = excluded.avatar_url, sort_order = excluded.sort_order",
          person.id, person.name, person.role, person.avatar_color, person.avatar_url, person.sort_order));
    }
  }
  return commit_transaction(tx);
}

}  // namespace tidemarrow::db
