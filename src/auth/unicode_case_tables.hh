#pragma once
// Unicode case data for comparing logins: the lower-case mapping and the two
// properties its final-sigma rule reads.

#include <cstddef>
#include <cstdint>

namespace tidemarrow::unicode {

// Code points first..last (every `stride`-th one) lower-case to
// code point + delta.
struct LowerRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t stride;
  std::int32_t delta;
};

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Sorted, non-overlapping.
extern const LowerRun kLowerRuns[];
extern const std::size_t kLowerRunCount;
// Cased letters that are not also case-ignorable.
extern const CodePointRange kCasedRanges[];
extern const std::size_t kCasedRangeCount;
// Case-ignorable code points (combining marks, apostrophes, modifiers, ...).
extern const CodePointRange kCaseIgnorableRanges[];
extern const std::size_t kCaseIgnorableRangeCount;

}  // namespace tidemarrow::unicode
