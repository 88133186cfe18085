/*
 * Passes each session's events to its open streams as ready-made text frames. A publisher queues a
 * frame under the hub's lock and then the stream's; the reader drains its queue under the stream's
 * lock alone, so a slow client doesn't hold up publishing. The hub keeps raw pointers to streams,
 * valid because a stream's destructor takes it off the hub's list first. Each stream shares
 * ownership of the hub, which therefore outlives it.
 */
#include "server/events/event_hub.hh"

namespace tidemarrow::server {

std::string sse_frame(std::string_view event, std::string_view payload_json) {
  std::string frame;
  // The 16 is the fixed text: 7 bytes before the name, 7 between name and payload, 2 at the end.
  frame.reserve(event.size() + payload_json.size() + 16);
  frame += "event: ";
  frame += event;
  frame += "\ndata: ";
  frame += payload_json;
  frame += "\n\n";
  return frame;
}

EventStream::~EventStream() { hub_->forget(*this); }

EventStream::Next EventStream::wait_next(std::chrono::milliseconds wait, std::string& out) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, wait, [&] { return closed_ || !frames_.empty(); });
  // Closing wins over queued frames: whatever is still unsent is not delivered.
  if (closed_) return Next::Closed;
  if (frames_.empty()) return Next::Quiet;
  out.clear();
  for (std::string& frame : frames_) out += frame;
  frames_.clear();
  queued_ = 0;
  return Next::Frames;
}

void EventStream::push(std::string frame, std::size_t limit) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // With a limit of 100, a queued 60 and a new 50 make 110, so the 60 goes; a lone frame of 300
    // stays.
    queued_ += frame.size();
    frames_.push_back(std::move(frame));
    // The newest event always stays: progress is read from the latest.
    while (queued_ > limit && frames_.size() > 1) {
      queued_ -= frames_.front().size();
      frames_.pop_front();
    }
  }
  wake_.notify_all();
}

void EventStream::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
}

std::shared_ptr<EventHub> EventHub::create(EventStreamLimits limits) {
  return std::shared_ptr<EventHub>(new EventHub(limits));
}

std::unique_ptr<EventStream> EventHub::open(const std::string& session_key, const std::string& person) {
  std::lock_guard lock(mutex_);
  std::size_t& of_person = per_person_[person];
  if (closed_ || streams_.size() >= limits_.total || of_person >= limits_.per_person) {
    // The lookup above made a zero entry for a new person; a refusal removes it again.
    if (of_person == 0) per_person_.erase(person);
    return nullptr;
  }
  std::unique_ptr<EventStream> stream(new EventStream(shared_from_this(), session_key, person));
  streams_.emplace(session_key, stream.get());
  ++of_person;
  return stream;
}

void EventHub::publish(const std::string& session_key, std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  const auto [from, to] = streams_.equal_range(session_key);
  if (from == to) return;
  const std::string frame = sse_frame(event, payload_json);
  for (auto it = from; it != to; ++it) it->second->push(frame, limits_.queued_bytes);
}

void EventHub::close_all() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (auto& [key, stream] : streams_) stream->close();
}

std::size_t EventHub::open_streams() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

void EventHub::forget(const EventStream& stream) {
  std::lock_guard lock(mutex_);
  const auto [from, to] = streams_.equal_range(stream.session_key_);
  for (auto it = from; it != to; ++it) {
    // Streams of one session share a key, so the address tells them apart.
    if (it->second == &stream) {
      streams_.erase(it);
      const auto person = per_person_.find(stream.person_);
      if (person != per_person_.end() && --person->second == 0) per_person_.erase(person);
      return;
    }
  }
}

}  // namespace tidemarrow::server
