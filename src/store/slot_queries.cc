#include "store/slot_queries.hh"

#include <string>
#include <unordered_map>

#include "store/row_mapping.hh"

namespace tidemarrow::db {

Result<std::vector<Slot>> all_slots(Connection& conn) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached("SELECT * FROM slots"));
  return collect_slots(stmt);
}

Result<std::vector<std::vector<Slot>>> all_slots_by_row(Connection& conn) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached("SELECT * FROM slots"));
  std::vector<std::vector<Slot>> rows;
  std::unordered_map<std::string, std::size_t> index;
  // Slots of one row mostly follow each other: the row is looked up only
  // when the key changes.
  std::string key;
  std::size_t row = 0;
  TRY(collect_slots_in_place(stmt, [&](const SlotRowView& v) -> Slot& {
    const std::string_view of = v.row_id.empty() ? v.assignee_id : v.row_id;
    if (rows.empty() || of != key) {
      key.assign(of);
      auto [it, added] = index.try_emplace(key, rows.size());
      if (added) rows.emplace_back();
      row = it->second;
    }
    return rows[row].emplace_back();
  }));
  return rows;
}

namespace {
constexpr std::string_view kSlotsOfRowSql = "SELECT * FROM slots WHERE row_id = ?1 ORDER BY sort_order";
}  // namespace

Result<std::vector<Slot>> slots_of_row(Connection& conn, std::string_view row_id) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(kSlotsOfRowSql));
  TRY(stmt.bind_all(row_id));
  return collect_slots(stmt);
}

Status visit_slots_of_row(Connection& conn, std::string_view row_id,
                          const std::function<void(const SlotRowView&)>& visit) {
  // The same statement and the same rules as collect_slots: a row that does
  // not map is passed over, a failure while fetching ends the pass.
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(kSlotsOfRowSql));
  TRY(stmt.bind_all(row_id));
  const SlotColumns columns = SlotColumns::of(stmt);
  for (;;) {
    auto has_row = stmt.step();
    if (!has_row.ok() || !*has_row) return {};
    auto view = slot_view_from_row(stmt, columns);
    if (view.ok()) visit(*view);
  }
}

Result<Slot> slot_by_id(Connection& conn, std::string_view slot_id) {
  return conn.query_one(
      "SELECT * FROM slots WHERE id = ?1", [](const Statement& row) { return slot_from_row(row); }, slot_id);
}

}  // namespace tidemarrow::db
