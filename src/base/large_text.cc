/*
 * Reserves the string's memory first, then trims the buffer to whole pages and hints about that
 * inner range alone.
 */
#include "base/large_text.hh"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tidemarrow {

void reserve_large_text(std::string& out, std::size_t bytes) {
  out.reserve(bytes);
  if (bytes < kLargeTextBytes) return;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  // Only whole pages inside the buffer are advised.
  const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
  const std::uintptr_t end = begin + out.capacity();
  // The start rounds up, the end down: with 4096-byte pages, addresses 5000 to 20000 become 8192
  // to 16384.
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = end & ~(page - 1);
  if (last <= first) return;
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tidemarrow
