/*
 * Finds or creates the local person for a fetched Asana user, then finds or creates a row for a
 * person id. Both functions look first and insert only when nothing is found, so repeating them
 * for a linked person yields the same ids.
 */
#include "ops/asana/asana_imported_people.hh"

#include <optional>

#include "base/uuid.hh"

namespace tidemarrow::db {
namespace {

Result<std::string> first_text(const Statement& row) { return row.text(0); }

Result<std::string> create_person(Connection& conn, const ImportedPerson& person) {
  std::string id = "assignee-" + new_uuid();
  // New people go to the end: with a highest sort order of 4 the next is 5, and an empty table
  // gives -1 + 1 = 0.
  TRY_ASSIGN(const std::int64_t sort_order, conn.query_one("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM assignees",
                                                           [](const Statement& row) { return row.integer(0); }));
  TRY(
      conn.execute("INSERT INTO assignees (id, name, role, avatar_color, avatar_url, sort_order, asana_gid)\n"
                   "     VALUES (?1, ?2, '', ?3, ?4, ?5, ?6)",
                   id, person.name, kImportedPersonColor, person.photo, sort_order, person.gid));
  return id;
}

}  // namespace

Result<std::string> upsert_imported_person(Connection& conn, const ImportedPerson& person) {
  TRY_ASSIGN(std::optional<std::string> found,
             conn.query_optional("SELECT id FROM assignees WHERE asana_gid = ?1 AND asana_gid != '' LIMIT 1",
                                 first_text, person.gid));
  // The insert already carries name and photo, so a new person skips the updates below. An empty
  // gid also lands here, and creates a person on each call.
  if (!found) return create_person(conn, person);
  if (person.profile_refreshed) {
    TRY(conn.execute("UPDATE assignees SET name = ?1 WHERE id = ?2", person.name, *found));
  }
  // A fetch without a photo leaves the stored one in place.
  if (!person.photo.empty()) {
    TRY(conn.execute("UPDATE assignees SET avatar_url = ?1 WHERE id = ?2", person.photo, *found));
  }
  return std::move(*found);
}

Result<std::string> ensure_first_row(Connection& conn, std::string_view person_id) {
  TRY_ASSIGN(std::optional<std::string> found,
             conn.query_optional("SELECT id FROM person_rows WHERE assignee_id = ?1 ORDER BY sort_order LIMIT 1",
                                 first_text, person_id));
  if (found) return std::move(*found);
  std::string row_id = "row-" + std::string(person_id);
  TRY(conn.execute("INSERT INTO person_rows (id, assignee_id, sort_order) VALUES (?1, ?2, 0)", row_id, person_id));
  return row_id;
}

}  // namespace tidemarrow::db
