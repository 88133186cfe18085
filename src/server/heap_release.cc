/*
 * Tunes glibc's malloc and trims its heap; a set mmap threshold also stops glibc adjusting it.
 */
#include "server/heap_release.hh"

#include <malloc.h>

namespace tidemarrow::server {

void tune_heap() {
  (void)mallopt(M_ARENA_MAX, kHeapArenas);
  (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
}

void release_freed_memory() { (void)malloc_trim(0); }

}  // namespace tidemarrow::server
