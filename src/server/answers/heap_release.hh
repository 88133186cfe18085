#pragma once
// Keeps the service's resident memory near what it really holds. Building
// a timeline answer allocates and frees tens of megabytes of small records
// and text; the C library keeps freed memory for reuse, one heap per
// thread that has allocated, so a service whose calls land on many worker
// threads would hold a team's worth of freed memory per thread.
//
// - `tune_heap` (once, at start, before any thread allocates): the threads
//   share one heap, and every block of 128 KiB or more (an answer's text,
//   a compressed reply, a person's row of the kept timeline) is mapped on
//   its own, so it goes back to the system the moment it is freed. Left to
//   itself the library raises that bar to the largest block freed so far,
//   and a team's answer then stays in a heap after it is sent.
// - `release_freed_memory` (when a large answer gives way to an equal one
//   being sent): the pages of freed memory go back to the system. A large
//   block is not always mapped on its own: the library first reuses free
//   space the heap already holds, and such a block stays resident, freed,
//   until the heap is trimmed.
// - `release_freed_memory_if_grown` (after a large reply): the same, but
//   only when the service's own resident memory has grown by a megabyte or
//   more since the last trim, and on a thread of its own. A reply sent from
//   a text the dispatcher keeps built and freed nothing, and trimming costs
//   a system call for every free stretch of the heap, resident or not: on a
//   large heap, more than sending the reply, and the connection's next
//   request would wait for it.

#include <cstddef>

namespace tidemarrow::server {

// The heaps the service's threads share. A call at a time does the heavy
// work, so a second heap only held freed memory the first could not reuse:
// with one, the peak of 32 clients reading and writing at once fell from
// 3.7x to 3.5x the snapshot's JSON on the generated team, and 32 gzip
// readers' from 3.16x to 3.07x, no crowd slower.
inline constexpr int kHeapArenas = 1;

// Blocks at least this large are mapped on their own. A person's row text
// on the generated team is about 230 KiB: below a megabyte, the rows a
// team-wide change replaced stayed in the heap once the last reply sending
// them let go, beside the new ones, and the peak of 32 readers right after
// such a change was 3.38x the snapshot's JSON, that of 32 clients reading
// and writing at once 3.43x; at this size, and with replies letting each
// row go once it is sent, 3.25x and 3.35x, no crowd slower.
inline constexpr std::size_t kOwnMappingBytes = 128 * 1024;

// A reply at least this large came from a call that built a large answer.
inline constexpr std::size_t kReleaseAfterReplyBytes = 64 * 1024;

// Growth of the resident memory since the last trim that makes the next
// large reply trim.
inline constexpr std::size_t kTrimAfterGrowthBytes = 1024 * 1024;

void tune_heap();
void release_freed_memory();
void release_freed_memory_if_grown();

}  // namespace tidemarrow::server
