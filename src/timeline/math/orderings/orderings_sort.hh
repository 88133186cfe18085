#pragma once
// The one sort every ordering of the engine goes through: stable, with each
// item's key read once. Reading a slot's start means parsing its text, so
// computing keys per comparison would parse the same text many times over.

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace tidemarrow::orderings_detail {

// Sorts `items` by `key(item)` ascending (the key's operator<); items whose
// keys compare equal keep their input order. Keys may hold string_views into
// the items: they are only compared while the items stay where they are.
template <class T, class KeyFn>
void stable_sort_by_key(std::vector<T>& items, KeyFn key) {
  if (items.size() < 2) return;
  using Key = std::decay_t<std::invoke_result_t<KeyFn&, const T&>>;
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key(items[i]), i);
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Rows are mostly laid out in order already: a list that is sorted stays
  // as it is, and moving every item into a new list would be all the work.
  if (std::is_sorted(keyed.begin(), keyed.end(), by_key)) return;
  std::stable_sort(keyed.begin(), keyed.end(), by_key);
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& entry : keyed) sorted.push_back(std::move(items[entry.second]));
  items = std::move(sorted);
}

}  // namespace tidemarrow::orderings_detail
