#pragma once
// Room for a text of many megabytes that is written once from start to end
// (a whole timeline answer). Such a buffer mostly comes from the system as
// fresh pages (a large one always, and the service hands freed memory back
// after each large reply), and touching each small page for the first time
// costs more than writing it; asking for large pages makes the first
// touches few.

#include <cstddef>
#include <string>

namespace tidemarrow {

// Below this a buffer holds too few large pages to be worth the asking.
inline constexpr std::size_t kLargeTextBytes = 4u << 20;

// Reserves `bytes` in `out` (empty), and for a large reserve asks the
// system to back it with large pages. Only a hint: where the system says
// no, the text is written as it would be anyway.
void reserve_large_text(std::string& out, std::size_t bytes);

}  // namespace tidemarrow
