#pragma once
// Every stored field of a slot, in one fixed order, fed to a digest: the
// row versions and the start's Offline check both tell rows apart by what
// their slots hold, and must agree on what that is. The order is part of
// stored and sent values (versions, kept fingerprints): append, never
// reorder.

#include "base/time_text.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// A time is fed as the text the store writes for it (none for no deadline).
template <class Sink>
void feed_time(Sink& sink, ZonedMs t) {
  char buf[kMostTimeTextChars];
  sink.text(std::string_view(buf, static_cast<std::size_t>(write_iso_ms(buf, t.ms()) - buf)));
}
template <class Sink>
void feed_time(Sink& sink, const Deadline& d) {
  if (d) {
    feed_time(sink, d.at());
  } else {
    sink.text(std::string_view());
  }
}

// `Sink` takes `text(std::string_view)` and `integer(std::int64_t)`; `SlotLike`
// is a Slot or a view of a stored row (the same member names).
template <class Sink, class SlotLike>
void feed_slot_fields(Sink& sink, const SlotLike& s) {
  sink.text(s.id);
  sink.text(s.assignee_id);
  sink.text(s.row_id);
  sink.integer(s.sort_order);
  sink.text(status_name(s.status));
  sink.text(s.title);
  sink.text(s.description);
  sink.integer(s.duration_ms.ms());
  feed_time(sink, s.start_at);
  feed_time(sink, s.end_at);
  sink.text(s.asana_gid);
  feed_time(sink, s.deadline_at);
  sink.text(s.asana_path);
  sink.integer(s.locked ? 1 : 0);
  sink.text(s.asana_due);
  sink.text(s.part_of);
  sink.text(s.delta);
  sink.integer(s.estimate ? 1 : 0);
  sink.integer(s.missed);
  sink.text(s.due_prev);
}

}  // namespace tidemarrow::db
