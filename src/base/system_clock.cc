/*
 * Cuts the system clock's time since its epoch to a millisecond count.
 */
#include "base/system_clock.hh"

#include <chrono>

namespace tidemarrow {

UtcMs system_utc_now() {
  using namespace std::chrono;
  return UtcMs(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace tidemarrow
