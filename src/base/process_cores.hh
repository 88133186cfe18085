#pragma once
// How many cores the process may run on: what the machine has, or fewer
// when the process is pinned to some of them. A work spread over threads
// asks this once per call and starts no more threads than it gives.

#include <cstddef>

namespace tidemarrow {

// At least one.
std::size_t process_cores();

}  // namespace tidemarrow
