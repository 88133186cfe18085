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
  // Items already in order are left where they are: a stable sort keeps
  // them so, and most rows the engine sorts are stored in order already.
  const auto out_of_order = std::adjacent_find(keyed.begin(), keyed.end(),
                                               [](const auto& a, const auto& b) { return b.first < a.first; });
  if (out_of_order == keyed.end()) return;
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& entry : keyed) sorted.push_back(std::move(items[entry.second]));
  items = std::move(sorted);
}

}  // namespace tidemarrow::orderings_detail
