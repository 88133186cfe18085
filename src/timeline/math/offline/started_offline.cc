#include "timeline/math/offline/started_offline.hh"

#include <algorithm>

namespace tidemarrow {

IdSet started_inside_offline_ids(const std::vector<Slot>& slots) {
  // A row holds an Offline slot or three a day, so the spans are sorted once
  // and each start is looked up instead of scanned against every span.
  std::vector<Span> offline;
  for (const Slot& s : slots) {
    if (s.is_offline()) offline.push_back(slot_span(s));
  }
  IdSet ids;
  if (offline.empty()) return ids;
  std::sort(offline.begin(), offline.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  // reach[i]: the latest end among the first i + 1 spans by start.
  std::vector<ZonedMs> reach(offline.size());
  for (std::size_t i = 0; i < offline.size(); ++i) {
    reach[i] = i == 0 ? offline[i].end : std::max(reach[i - 1], offline[i].end);
  }

  for (const Slot& s : slots) {
    if (s.is_offline() || s.locked || s.status != SlotStatus::Started) continue;
    const ZonedMs start = s.start_at;
    const auto after = std::upper_bound(offline.begin(), offline.end(), start,
                                        [](ZonedMs t, const Span& span) { return t < span.start; });
    if (after == offline.begin()) continue;
    if (reach[static_cast<std::size_t>(after - offline.begin()) - 1] > start) ids.insert(s.id);
  }
  return ids;
}

}  // namespace tidemarrow
