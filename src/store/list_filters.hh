#pragma once
// Small list transformations that collectors of other operations share.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/row_readers.hh"

namespace tidemarrow::db {

// The people list after a reorder: every position of `current` that holds
// one of the `moved` ids takes the next id of `moved` (the new order); every
// other position keeps its id. `moved` names ids of `current`, each once.
// a, b, c, d with d, b gives a, d, c, b.
std::vector<std::string> reorder_ids(const std::vector<std::string>& current, const std::vector<std::string>& moved);

// The pairs of people who report to one of `leads`: the lead id is not
// empty and is in `leads`, the person is not `sought`, and the person is not
// among `found` already.
std::vector<PersonLead> filter_reports(const std::vector<PersonLead>& pairs, const std::set<std::string>& leads,
                                       std::string_view sought, const std::set<std::string>& found);

// A sorted list with every run of equal neighbours cut to its first element.
std::vector<std::string> remove_repeated(std::vector<std::string> sorted);

}  // namespace tidemarrow::db
