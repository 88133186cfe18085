#pragma once
// Where a large text repeats, byte for byte, stretches of the texts written
// before it. A timeline answer is mostly its rows' texts, and after a
// one-row write every other row's text comes back unchanged: whoever turns
// the answer into something else (its compressed form) may keep what it
// made of each stretch and redo only the stretches that changed.
//
// A stretch is known by what holds its bytes (`owner`, which never changes
// them while it lives) and its size: while the owner lives, a stretch of the
// same owner and size holds the same bytes, wherever it lies in a text.

#include <cstddef>
#include <memory>
#include <vector>

namespace tidemarrow {

struct RecurringStretch {
  std::size_t begin = 0;
  std::size_t size = 0;
  std::shared_ptr<const void> owner;
};

// In the order of the text, not overlapping.
using RecurringStretches = std::vector<RecurringStretch>;

}  // namespace tidemarrow
