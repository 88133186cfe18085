#pragma once
// What the start's day-start Offline check reads of each row, kept for the
// eight-hour check that runs right after it, so that a start reads every
// stored row at most once rather than once per check. A kept row stands for
// the row as stored only while the row's stamp (offline_checks), read just
// before the row, is still the stored one: any write to the row since, by
// this connection or another, leaves the row to be read again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/schema/offline_checks.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {

// One stored row as the eight-hour check reads it: its person (the first
// slot's, in stored order) and where its Offline slots lie.
struct StoredRowOffline {
  struct Place {
    ZonedMs start;
    ZonedMs end;
    std::size_t person = 0;  // index into `people`
  };
  bool empty = true;
  std::string person;
  // The people the Offline slots are counted for; nearly always the one.
  std::vector<std::string> people;
  std::vector<Place> places;

  // The next slot of the row, in the order the row is stored: a Slot or a
  // view of a stored row (the same member names).
  template <class SlotLike>
  void add(const SlotLike& s) {
    if (empty) person = s.assignee_id;
    empty = false;
    if (!s.is_offline()) return;
    std::size_t who = 0;
    while (who < people.size() && people[who] != s.assignee_id) ++who;
    if (who == people.size()) people.emplace_back(s.assignee_id);
    places.push_back({s.start_at, span_end(s.start_at, s.duration_ms), who});
  }
};

class StartRowsSeen {
 public:
  // Keeps the row as read after `stamp` was read; replaces what was kept.
  void keep(std::string_view row_id, const RowStamp& stamp, StoredRowOffline row);
  // The row as kept, or nullptr when it was not kept or `memos` cannot tell
  // that it is unchanged since (`now` is the row's memo as read now).
  const StoredRowOffline* find(const OfflineCheckMemos& memos, const RowCheckMemo& now) const;

 private:
  struct Kept {
    RowStamp stamp;
    StoredRowOffline row;
  };
  std::unordered_map<std::string, Kept> rows_;
};

}  // namespace tidemarrow::db
