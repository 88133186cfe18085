#include "base/process_cores.hh"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tidemarrow {

std::size_t process_cores() {
  std::size_t cores = std::thread::hardware_concurrency();
  // A process pinned to fewer cores than the machine has gets no more
  // threads than it has cores.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max<std::size_t>(cores, 1);
}

}  // namespace tidemarrow
