/*
 * Finds the first pair of slots in a row that may not share time. Slots become span triples sorted
 * by start, and each is compared with those after it until one starts too late to overlap.
 * check_no_overlap turns a found pair into the refusal text and drops the ids.
 */
#include "timeline/math/pass/overlap.hh"

#include "timeline/math/orderings/orderings_slots.hh"

namespace tidemarrow {
namespace {

bool is_started_or_done(const Slot& s) {
  return s.status == SlotStatus::Started || s.status == SlotStatus::Done;
}

// Off-duty time may cover a record of work, never planned work, and two
// Offline slots may never overlap each other.
bool overlap_allowed(const Slot& a, const Slot& b) {
  // Past this line exactly one of the two is Offline, so the other is the work.
  if (a.is_offline() == b.is_offline()) return false;
  const Slot& work = a.is_offline() ? b : a;
  return is_started_or_done(work);
}

}  // namespace

std::optional<OverlapPair> find_overlapping_slots(const std::vector<Slot>& slots) {
  std::vector<SpanTriple> triples;
  triples.reserve(slots.size());
  for (const Slot& s : slots) triples.push_back(span_triple_of(s));
  sort_spans_by_start_end_id(triples);

  for (std::size_t i = 0; i < triples.size(); ++i) {
    // The early stop depends on the sort by start: if [50, 60) does not reach back into [0, 50),
    // nothing after it does either.
    for (std::size_t j = i + 1; j < triples.size() && triples[j].start < triples[i].end; ++j) {
      if (overlap_allowed(*triples[i].slot, *triples[j].slot)) continue;
      return OverlapPair{triples[i].slot->id, triples[j].slot->id};
    }
  }
  return std::nullopt;
}

Status check_no_overlap(const std::vector<Slot>& slots) {
  if (find_overlapping_slots(slots)) return make_error(std::string(kOverlapRefusal));
  return {};
}

}  // namespace tidemarrow
