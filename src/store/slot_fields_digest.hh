#pragma once
// Every stored field of a slot, in one fixed order, fed to a digest: the
// row versions and the start's Offline check both tell rows apart by what
// their slots hold, and must agree on what that is. The order is part of
// stored and sent values (versions, kept fingerprints): append, never
// reorder.

#include <cstdint>
#include <string_view>

#include "base/time_text.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

// FNV-1a over length-prefixed fields: stable across runs and builds, so a
// value made of it survives a restart of the service. It guards against
// stale copies, not against forgery.
class FieldsHash {
 public:
  void text(std::string_view s) {
    integer(static_cast<std::int64_t>(s.size()));
    for (const char c : s) byte(static_cast<unsigned char>(c));
  }
  void integer(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i, u >>= 8) byte(static_cast<unsigned char>(u & 0xff));
  }
  std::uint64_t value() const { return h_; }

  static constexpr std::uint64_t kPrime = 0x100000001b3ULL;

 private:
  void byte(unsigned char b) {
    h_ ^= b;
    h_ *= kPrime;
  }
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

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
