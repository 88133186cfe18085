/*
 * Keeps a set of ids as a sorted vector without duplicates, the order that the binary search in
 * contains depends on.
 */
#include "timeline/types/open_holes.hh"

#include <algorithm>
#include <functional>

namespace tidemarrow {

bool OpenHoles::contains(std::string_view id) const {
  // std::string compares its characters as unsigned bytes.
  return std::binary_search(ids_.begin(), ids_.end(), id, std::less<>());
}

void OpenHoles::add(const std::vector<std::string>& ids) {
  ids_.insert(ids_.end(), ids.begin(), ids.end());
  // Sorting must come first, since unique drops only equal neighbours.
  std::sort(ids_.begin(), ids_.end());
  ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
}

void OpenHoles::remove(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  // Erasing keeps the remaining ids in order, so no new sort is needed.
  std::erase_if(ids_, [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
}

}  // namespace tidemarrow
