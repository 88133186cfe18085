#include "readmodel/kept_comments.hh"

#include <utility>

#include "base/json/write.hh"
#include "store/row_mapping.hh"
#include "store/snapshot_tables.hh"

namespace tidemarrow::db {
namespace {

// A slot as the kept rows would show it: stored, mapped, and not ended
// before the history cut.
constexpr std::string_view kShownSlot = "SELECT * FROM slots WHERE id = ?1 AND end_at >= ?2";

}  // namespace

Status KeptComments::read_all(Connection& conn) {
  // The same read as a fresh load's, so that the same comments come in the
  // same order.
  TRY_ASSIGN(std::vector<SlotComment> all, read_all_comments(conn));
  all_.clear();
  all_.reserve(all.size());
  std::unordered_map<std::string, Place> places;
  for (SlotComment& c : all) {
    Stored stored;
    write_json(stored.text, c);
    stored.id = std::move(c.id);
    stored.slot_id = std::move(c.slot_id);
    if (!places.contains(stored.slot_id)) {
      const auto known = places_.find(stored.slot_id);
      if (known != places_.end()) {
        places.emplace(stored.slot_id, std::move(known->second));
      } else {
        places.emplace(stored.slot_id, Place{});
        unknown_.insert(stored.slot_id);
      }
    }
    all_.push_back(std::move(stored));
  }
  places_ = std::move(places);
  std::erase_if(unsure_, [&](const std::string& id) { return !places_.contains(id); });
  std::erase_if(unknown_, [&](const std::string& id) { return !places_.contains(id); });
  dirty_ = true;
  return {};
}

void KeptComments::rebuilding_all_rows() {
  // Every shown slot is named again: a commented slot that none names is
  // not shown, and nothing needs looking up by itself.
  for (const auto& [id, place] : places_) unsure_.insert(id);
  unknown_.clear();
}

void KeptComments::rebuilding_rows(const std::set<std::string, std::less<>>& rows) {
  for (const auto& [id, place] : places_) {
    if (place.shown && rows.contains(place.row_id)) unsure_.insert(id);
  }
}

void KeptComments::set_place(const std::string& slot_id, Place place) {
  auto found = places_.find(slot_id);
  if (found == places_.end()) return;
  if (!(found->second == place)) {
    found->second = std::move(place);
    dirty_ = true;
  }
}

void KeptComments::saw_slot(const Slot& s) {
  if (!places_.contains(s.id)) return;
  unsure_.erase(s.id);
  unknown_.erase(s.id);
  set_place(s.id, Place{true, s.row_id, s.assignee_id});
}

Status KeptComments::settle(Connection& conn, const std::string& cut) {
  // A commented slot that a row built now showed and no row built now names
  // has left the shown slots: a move into another row would have built that
  // row too.
  for (const std::string& id : unsure_) set_place(id, Place{});
  unsure_.clear();
  for (const std::string& id : unknown_) {
    TRY_ASSIGN(Statement stmt, conn.prepare_cached(kShownSlot));
    TRY(stmt.bind_all(id, cut));
    TRY_ASSIGN(const bool found, stmt.step());
    Place place;
    if (found) {
      auto slot = slot_from_row(stmt);
      if (slot.ok()) place = Place{true, slot->row_id, slot->assignee_id};
    }
    set_place(id, std::move(place));
    dirty_ = true;
  }
  unknown_.clear();
  if (!dirty_ && shown_) return {};
  auto shown = std::make_shared<std::vector<KeptComment>>();
  for (const Stored& c : all_) {
    const Place& place = places_.at(c.slot_id);
    if (place.shown) shown->push_back(KeptComment{c.id, c.slot_id, place.person, c.text});
  }
  shown_ = std::move(shown);
  dirty_ = false;
  changed_ = true;
  return {};
}

bool KeptComments::take_changed() { return std::exchange(changed_, false); }

void KeptComments::drop() { *this = KeptComments(); }

}  // namespace tidemarrow::db
