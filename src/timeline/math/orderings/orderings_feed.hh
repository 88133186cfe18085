#pragma once
// Orders of small records that the Offline relay, the import's
// reconciliation and the feed build from slots or from a set of task ids.
// Two let their users sort two lists alike and compare them element by
// element; one puts piece starts in time order; one gives a set of task ids
// a fixed order. Every key list covers the whole record, so equal records
// are identical and the result depends only on the values. All are stable.

#include <cstdint>
#include <string>
#include <vector>

#include "base/times.hh"

namespace tidemarrow {

// What tells a row's slots apart for the Offline relay.
struct SlotBrief {
  std::string id;
  ZonedMs start_at;
  Duration duration_ms;
  std::string delta;
  bool operator==(const SlotBrief&) const = default;
};
// Id, then start, then length, then Offline kind.
void sort_slot_briefs(std::vector<SlotBrief>& briefs);

// What tells a row's slots apart for the reconciliation.
struct SlotTriple {
  std::string id;
  ZonedMs start_at;
  Duration duration_ms;
  bool operator==(const SlotTriple&) const = default;
};
// Id, then start, then length.
void sort_text_text_number(std::vector<SlotTriple>& triples);

// A piece's start and its task id.
struct TaskStartPair {
  ZonedMs start;
  std::string task_id;
  bool operator==(const TaskStartPair&) const = default;
};
// Start, then task id.
void sort_number_text_pairs(std::vector<TaskStartPair>& pairs);

// References into a set of texts the caller keeps, by the referenced text.
void sort_refs_by_first_text(std::vector<const std::string*>& refs);

}  // namespace tidemarrow
