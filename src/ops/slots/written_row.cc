#include "ops/slots/written_row.hh"

#include <unordered_set>
#include <utility>

#include "readmodel/kept_timeline.hh"
#include "store/save_slots.hh"

namespace tidemarrow::db {
Result<std::optional<std::vector<Slot>>> save_row_as_read(Connection& conn, std::string_view row_id,
                                                           const std::vector<Slot>& slots,
                                                           const RowAsStored& as_stored, std::string_view new_id,
                                                           const UtcClock& clock) {
  TRY_ASSIGN(std::vector<Slot> listed, save_slots_listed(conn, row_id, slots, as_stored, clock));

  // A slot the row did not hold may have been renamed apart by the save,
  // or been stored elsewhere with fields the list does not carry.
  if (!as_stored.read_whole()) return std::optional<std::vector<Slot>>();
  std::unordered_set<std::string_view> held;
  for (const RowAsStored::Entry& e : as_stored.entries()) held.insert(e.id);
  std::unordered_set<std::string_view> seen;
  for (const Slot& s : listed) {
    if (!seen.insert(s.id).second) return std::optional<std::vector<Slot>>();
    if (!held.contains(s.id) && (new_id.empty() || s.id != new_id)) return std::optional<std::vector<Slot>>();
  }
  // The save stores every slot under the row, whatever rowId it carries.
  for (Slot& s : listed) s.row_id = std::string(row_id);
  return std::optional<std::vector<Slot>>(std::move(listed));
}

void hand_written_row(Connection& conn, const std::string& row_id, std::optional<std::vector<Slot>> stored) {
  KeptTimeline* kept = conn.kept();
  if (!stored || kept == nullptr || conn.in_transaction()) return;
  kept->take_written_group(conn, row_id, std::move(*stored));
}

}  // namespace tidemarrow::db
