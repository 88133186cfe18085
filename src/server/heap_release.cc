#include "server/heap_release.hh"

#include <malloc.h>

namespace tidemarrow::server {

void limit_heap_arenas() { (void)mallopt(M_ARENA_MAX, kHeapArenas); }

void release_freed_memory() { (void)malloc_trim(0); }

}  // namespace tidemarrow::server
