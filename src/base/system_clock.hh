#pragma once
// The system's clock: the one place the program reads the real time. Code
// below the app is handed a clock (or its reading) instead.

#include "base/times.hh"

namespace tidemarrow {

// The current instant, in whole milliseconds.
UtcMs system_utc_now();

}  // namespace tidemarrow
