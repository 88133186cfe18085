#pragma once
// Rows for the Offline tests: Offline parts of a fixed week, and a dump that
// prints each slot as "Mon 09:00-10:00 id status kind", with the instants
// inside generated ids ("delta-row-p1-1767571200000") read as "Mon00:00".

#include <cctype>
#include <string>
#include <vector>

#include "support/scheduling_fixtures.hh"
#include "timeline/math/offline/offline_conventions.hh"

namespace tidemarrow::testing_offline {

using namespace testing_rows;

// An Offline slot of p1 at `start` for `minutes`; its stored kind is wrong on
// purpose ("lunch"), so every test also shows the kinds being set again.
inline Slot off(std::string id, ZonedMs start, std::int64_t minutes) {
  return offline(std::move(id), start, minutes);
}

inline std::string readable_ms_in(const std::string& id) {
  std::string out;
  for (std::size_t i = 0; i < id.size();) {
    std::size_t j = i;
    while (j < id.size() && std::isdigit(static_cast<unsigned char>(id[j]))) ++j;
    if (j - i >= 12) {
      std::string when = day_time(ZonedMs(std::stoll(id.substr(i, j - i))));
      when.erase(when.find(' '), 1);
      out += when;
      i = j;
    } else if (j > i) {
      out += id.substr(i, j - i);
      i = j;
    } else {
      out += id[i++];
    }
  }
  return out;
}

inline std::string dump(const std::vector<Slot>& row) {
  std::string out;
  for (const Slot& s : row) {
    const ZonedMs start = s.start_at;
    const std::string from = day_time(start);
    std::string to = day_time(start + s.duration_ms);
    const std::size_t sp = from.find(' ');
    if (to.compare(0, sp + 1, from, 0, sp + 1) == 0) to = to.substr(sp + 1);
    out += from + "-" + to + " " + readable_ms_in(s.id) + " " + status_text(s.status);
    if (!s.delta.empty()) out += " " + s.delta;
    if (!s.part_of.empty()) out += " of " + readable_ms_in(s.part_of);
    if (s.locked) out += " locked";
    out += "\n";
  }
  return out;
}

// An engine call's rows as dump gives them, or its error.
inline std::string dumped(const Result<std::vector<Slot>>& out) {
  return out.ok() ? dump(*out) : "error: " + out.error_text();
}

// The same slots with sortOrder matching their position, as a saved row has.
inline std::vector<Slot> numbered(std::vector<Slot> row) {
  for (std::size_t i = 0; i < row.size(); ++i) row[i].sort_order = static_cast<std::int64_t>(i);
  return row;
}

}  // namespace tidemarrow::testing_offline
