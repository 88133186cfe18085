/*
 * Works on lists already in memory and touches no database; each function returns a list of its
 * own.
 */
#include "store/list_filters.hh"

#include <algorithm>

namespace tidemarrow::db {

std::vector<std::string> reorder_ids(const std::vector<std::string>& current, const std::vector<std::string>& moved) {
  const std::set<std::string> listed(moved.begin(), moved.end());
  std::vector<std::string> out = current;
  auto next = moved.begin();
  for (std::string& id : out) {
    // Stops once all new ids are placed, so `next` is never read past the end, even if `current`
    // holds a listed id twice.
    if (next == moved.end()) break;
    if (listed.contains(id)) id = *next++;
  }
  return out;
}

std::vector<PersonLead> filter_reports(const std::vector<PersonLead>& pairs, const std::set<std::string>& leads,
                                       std::string_view sought, const std::set<std::string>& found) {
  std::vector<PersonLead> out;
  for (const PersonLead& pair : pairs) {
    if (pair.lead_id.empty() || !leads.contains(pair.lead_id)) continue;
    if (pair.person_id == sought || found.contains(pair.person_id)) continue;
    out.push_back(pair);
  }
  return out;
}

std::vector<std::string> remove_repeated(std::vector<std::string> sorted) {
  // std::unique compares neighbours only: a, a, b gives a, b, but an unsorted a, b, a stays as it
  // is.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

}  // namespace tidemarrow::db
