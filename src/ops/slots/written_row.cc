#include "ops/slots/written_row.hh"

#include <algorithm>
#include <string_view>
#include <utility>

#include "readmodel/kept_timeline.hh"
#include "store/row_mapping.hh"
#include "store/save_slots.hh"

namespace tidemarrow::db {
Result<std::optional<std::vector<Slot>>> save_row_as_read(Connection& conn, std::string_view row_id,
                                                           const std::vector<Slot>& slots,
                                                           const RowAsStored& as_stored, std::string_view new_id,
                                                           const UtcClock& clock) {
  TRY_ASSIGN(std::vector<Slot> listed, save_slots_listed(conn, row_id, slots, as_stored, clock));

  if (!as_stored.read_whole() || !carries_fields_left_stored(as_stored, listed)) {
    return std::optional<std::vector<Slot>>();
  }
  // Sorted ids rather than hash sets: a row runs to hundreds of slots, and
  // this runs at every write of one.
  std::vector<std::string_view> held;
  held.reserve(as_stored.entries().size());
  for (const RowAsStored::Entry& e : as_stored.entries()) held.push_back(e.id);
  std::sort(held.begin(), held.end());
  std::vector<std::string_view> ids;
  ids.reserve(listed.size());
  for (const Slot& s : listed) ids.push_back(s.id);
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return std::optional<std::vector<Slot>>();
  std::vector<std::size_t> unheld;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Slot& s = listed[i];
    if (std::binary_search(held.begin(), held.end(), std::string_view(s.id)) || (!new_id.empty() && s.id == new_id)) {
      continue;
    }
    if (s.part_of.empty()) return std::optional<std::vector<Slot>>();
    unheld.push_back(i);
  }
  // The save stores every slot under the row, whatever rowId it carries.
  for (Slot& s : listed) {
    if (s.row_id != row_id) s.row_id = std::string(row_id);
  }
  if (unheld.empty()) return std::optional<std::vector<Slot>>(std::move(listed));

  // A piece the row did not hold (one the lay-out cut) may have been
  // renamed apart by the save, or been stored elsewhere with fields the
  // list does not carry: each is taken as it is now stored, and only when
  // it is stored in this row and the row holds nothing else unlisted.
  for (const std::size_t i : unheld) {
    auto stored = conn.query_optional(
        "SELECT * FROM slots WHERE id = ?1", [](const Statement& row) { return slot_from_row(row); }, listed[i].id);
    if (!stored.ok() || !stored->has_value() || (*stored)->row_id != row_id) return std::optional<std::vector<Slot>>();
    listed[i] = std::move(**stored);
  }
  auto count = conn.query_one("SELECT count(*) FROM slots WHERE row_id = ?1",
                              [](const Statement& row) { return row.integer(0); }, std::string(row_id));
  if (!count.ok() || *count != static_cast<std::int64_t>(listed.size())) return std::optional<std::vector<Slot>>();
  return std::optional<std::vector<Slot>>(std::move(listed));
}

std::optional<HeldStill> held_still(Connection& conn, LaidRow laid) {
  if (!laid.holds_still) return std::nullopt;
  return HeldStill{std::move(laid.slots), conn.open_holes().ids(), conn.shared_calendar()};
}

void hand_written_row(Connection& conn, const std::string& row_id, std::optional<std::vector<Slot>> stored,
                      std::optional<HeldStill> held) {
  KeptTimeline* kept = conn.kept();
  if (!stored || kept == nullptr || conn.in_transaction()) return;
  kept->take_written_group(conn, row_id, std::move(*stored), std::move(held));
}

}  // namespace tidemarrow::db
