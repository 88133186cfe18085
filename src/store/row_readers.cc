/*
 * Runs fixed SELECTs over the slots, assignees, person_rows and meta tables and turns each result
 * row into a text or a small record. Each query goes through query_rows with a reader for one row
 * and a policy for rows that fail to read. The readers take columns by position, so a SELECT list
 * and its reader must change together. Where SQL alone does not settle the result, the collected
 * list is then filtered or folded into a map in memory.
 */
#include "store/row_readers.hh"

#include "store/meta.hh"
#include "store/schema/schema_indexes.hh"
#include "store/sql/row_collect.hh"

namespace tidemarrow::db {

namespace {

Result<std::string> first_text(const Statement& row) { return row.text(0); }

Result<std::pair<std::string, std::string>> two_texts(const Statement& row) {
  TRY_ASSIGN(std::string first, row.text(0));
  TRY_ASSIGN(std::string second, row.text(1));
  return std::pair(std::move(first), std::move(second));
}

// A reader of two text columns into a record of two texts.
template <class Record>
Result<Record> two_texts_as(const Statement& row) {
  TRY_ASSIGN(auto texts, two_texts(row));
  // The members are filled in declaration order, so the SELECT must name its columns in that order
  // too: two swapped texts would still compile.
  return Record{std::move(texts.first), std::move(texts.second)};
}

}  // namespace

Result<std::vector<SlotAndPersonGid>> open_slots_of_asana_task(Connection& conn, std::string_view task_gid) {
  // The inner join leaves out a slot whose assignee_id matches no assignee.
  return query_rows(conn,
                    "SELECT s.id, a.asana_gid FROM slots s JOIN assignees a ON a.id = s.assignee_id\n"
                    "     WHERE s.asana_gid = ?1 AND s.status IN ('pending', 'return', 'started')",
                    RowPolicy::Stop, two_texts_as<SlotAndPersonGid>, task_gid);
}

Result<std::vector<PersonLead>> person_leads(Connection& conn) {
  return query_rows(conn, "SELECT id, lead_id FROM assignees", RowPolicy::Stop,
                    [](const Statement& row) -> Result<PersonLead> {
                      TRY_ASSIGN(std::string id, row.text(0));
                      std::string lead;
                      // A NULL lead_id is never read as text, so it cannot count as a failed read,
                      // which under Stop would end the whole list.
                      if (!row.is_null(1)) {
                        TRY_ASSIGN(lead, row.text(1));
                      }
                      return PersonLead{std::move(id), std::move(lead)};
                    });
}

Result<std::vector<std::string>> department_member_ids(Connection& conn, std::string_view team_id) {
  return query_rows(conn, "SELECT id FROM assignees WHERE team_id = ?1", RowPolicy::Stop, first_text, team_id);
}

Result<std::map<std::string, std::string>> asana_change_stamps(Connection& conn) {
  // In SQL a NULL compared with '' is not true, so these tests leave out NULL columns as well as
  // empty ones.
  TRY_ASSIGN(auto pairs, query_rows(conn,
                                    "SELECT asana_gid, asana_modified_at FROM slots WHERE asana_gid != '' AND "
                                    "asana_modified_at != ''",
                                    RowPolicy::Stop, two_texts));
  std::map<std::string, std::string> stamps;
  // Assigning through operator[] overwrites: the pairs (g, A) and then (g, B) leave g with B,
  // where emplace would keep A.
  for (auto& [gid, stamp] : pairs) stamps[std::move(gid)] = std::move(stamp);
  return stamps;
}

Result<std::vector<RowOfPerson>> offline_rows(Connection& conn, std::optional<std::string_view> person_id) {
  TRY_ASSIGN(auto rows,
             query_rows(conn, "SELECT DISTINCT row_id, assignee_id FROM slots WHERE " + std::string(kOfflineRowSlots),
                        RowPolicy::Skip, two_texts_as<RowOfPerson>));
  // DISTINCT covers the pair, so a row whose slots name two persons comes back once for each. An
  // empty but present person_id still filters.
  if (person_id) std::erase_if(rows, [&](const RowOfPerson& r) { return r.person_id != *person_id; });
  return rows;
}

Result<std::vector<std::string>> meta_keys_at_or_above(Connection& conn, std::string_view prefix, std::int64_t bound) {
  // Unlike LIKE, substr gives % and _ in the prefix no special meaning.
  TRY_ASSIGN(auto keys, query_rows(conn, "SELECT key FROM meta WHERE substr(key, 1, length(?1)) = ?1", RowPolicy::Skip,
                                   first_text, prefix));
  std::erase_if(keys, [&](const std::string& key) {
    // The query compares characters; the rest is cut in bytes, and a key
    // whose bytes do not start with the prefix cannot be one of ours.
    if (key.compare(0, prefix.size(), prefix) != 0) return true;
    // The check above ensures the key is at least as long as the prefix, so substr cannot throw.
    // With prefix "n:" and bound 5, "n:5" stays while "n:4" and "n:x" go.
    const auto number = parse_meta_integer(std::string_view(key).substr(prefix.size()));
    return !number || *number < bound;
  });
  return keys;
}

Result<std::vector<BlockedBreakSlot>> unkinded_break_slots(Connection& conn) {
  return query_rows(conn,
                    "SELECT id, row_id, start_at, duration_ms FROM slots WHERE status = 'blocked' AND title IN "
                    "('Delta', 'Break') AND delta = '' ORDER BY start_at, sort_order",
                    RowPolicy::Skip, [](const Statement& row) -> Result<BlockedBreakSlot> {
                      BlockedBreakSlot slot;
                      TRY_ASSIGN(slot.id, row.text(0));
                      TRY_ASSIGN(slot.row_id, row.text(1));
                      // The start stays the stored text and is not parsed, so a slot whose time
                      // would not read is still listed.
                      TRY_ASSIGN(slot.start_at, row.text(2));
                      TRY_ASSIGN(slot.duration_ms, row.integer(3));
                      return slot;
                    });
}

Result<std::vector<SlotText>> waiting_slots_of_row(Connection& conn, std::string_view row_id) {
  return query_rows(conn, "SELECT id, asana_gid FROM slots WHERE row_id = ?1 AND asana_waiting = 1", RowPolicy::Skip,
                    two_texts_as<SlotText>, row_id);
}

Result<std::vector<SlotText>> done_slots_of_row(Connection& conn, std::string_view row_id) {
  return query_rows(conn, "SELECT id, asana_modified_at FROM slots WHERE row_id = ?1 AND status = 'done'",
                    RowPolicy::Skip, two_texts_as<SlotText>, row_id);
}

Result<std::vector<RowAndName>> rows_with_person_names(Connection& conn) {
  return query_rows(conn, "SELECT r.id, a.name FROM person_rows r JOIN assignees a ON a.id = r.assignee_id",
                    RowPolicy::Skip, two_texts_as<RowAndName>);
}

Result<std::vector<RowOfPerson>> first_rows(Connection& conn) {
  // The subquery runs per person: rows that tie for the lowest sort order all come back, and a row
  // with a NULL assignee_id matches nothing.
  return query_rows(conn,
                    "SELECT r.id, r.assignee_id FROM person_rows r\n"
                    "     WHERE r.sort_order = (SELECT MIN(sort_order) FROM person_rows WHERE assignee_id = "
                    "r.assignee_id)",
                    RowPolicy::Skip, two_texts_as<RowOfPerson>);
}

Result<std::vector<SlotText>> blocked_break_slot_starts(Connection& conn) {
  // With no test on delta, slots that have a kind are listed too, unlike in unkinded_break_slots.
  return query_rows(conn,
                    "SELECT id, start_at FROM slots WHERE title IN ('Flex-Break', 'Delta', 'Break') AND status = "
                    "'blocked'",
                    RowPolicy::Skip, two_texts_as<SlotText>);
}

}  // namespace tidemarrow::db
