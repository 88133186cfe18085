#pragma once
// What the start's day-start Offline check reads of each row, kept for the
// eight-hour check that runs right after it, so that a start reads every
// stored row once rather than once per check. A kept row stands for the
// row as stored only while nothing has been written to the file since the
// rows were sealed: a write through the same connection or a commit by any
// other one makes every kept row stale and the check reads the rows itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "timeline/db/connection.hh"
#include "timeline/db/row_mapping.hh"

namespace tidemarrow::db {

// One stored row as the eight-hour check reads it: its person (the first
// slot's, in stored order) and where its Offline slots lie.
struct StoredRowOffline {
  struct Place {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::size_t person = 0;  // index into `people`
  };
  bool empty = true;
  std::string person;
  // The people the Offline slots are counted for; nearly always the one.
  std::vector<std::string> people;
  std::vector<Place> places;

  // The next slot of the row, in the order the row is stored.
  void add(const SlotRowView& s);
};

class StartRowsSeen {
 public:
  // Replaces what was kept of the row; ignored once sealed or dropped.
  void keep(std::string_view row_id, StoredRowOffline row);
  // The reading pass wrote to the file: nothing kept may be trusted.
  void drop_all();
  // The reading pass is over; from here on the rows stand while the file
  // stays as it is now.
  void seal(Connection& conn);
  // The row as kept, or nullptr when it was not kept or the file has
  // changed since the seal.
  const StoredRowOffline* find(Connection& conn, std::string_view row_id) const;

 private:
  struct FileState {
    std::int64_t own_changes = -1;
    std::int64_t data_version = -1;
    bool operator==(const FileState&) const = default;
  };
  static FileState file_state(Connection& conn);

  std::unordered_map<std::string, StoredRowOffline> rows_;
  bool dropped_ = false;
  bool sealed_ = false;
  FileState sealed_at_;
};

}  // namespace tidemarrow::db
