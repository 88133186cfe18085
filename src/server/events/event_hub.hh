#pragma once
// The open event streams of the command service (GET /api/events), by
// session. A command's events go to the streams of the session that sent
// it and to no other; a person holds at most a few streams, however many
// times they signed in, and the service a bounded number in all, since
// each open stream keeps one of the service's workers. A stream that falls behind loses its oldest events
// rather than growing without end. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tidemarrow::server {

struct EventStreamLimits {
  std::size_t per_person = 4;
  std::size_t total = 16;
  // What one stream may hold unsent before its oldest events are dropped.
  std::size_t queued_bytes = 1024 * 1024;
};

inline constexpr std::string_view kTooManyEventStreamsText = "Too many open event streams";

// One event as the stream writes it: "event: <name>\ndata: <payload>\n\n".
// The payload is compact JSON, a single line.
std::string sse_frame(std::string_view event, std::string_view payload_json);
// The comment line a quiet stream sends now and then, so that a dropped
// client is noticed and nothing between closes the connection as idle.
inline constexpr std::string_view kSseKeepAlive = ": keep-alive\n\n";

class EventHub;

class EventStream {
 public:
  enum class Next { Frames, Quiet, Closed };

  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Waits up to `wait` for frames; on Frames, `out` holds all that were
  // queued. Closed once the hub has closed (the service stops).
  Next wait_next(std::chrono::milliseconds wait, std::string& out);

 private:
  friend class EventHub;
  EventStream(std::shared_ptr<EventHub> hub, std::string session_key, std::string person)
      : hub_(std::move(hub)), session_key_(std::move(session_key)), person_(std::move(person)) {}
  void push(std::string frame, std::size_t limit);
  void close();

  std::shared_ptr<EventHub> hub_;
  std::string session_key_;
  std::string person_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> frames_;
  std::size_t queued_ = 0;
  bool closed_ = false;
};

class EventHub : public std::enable_shared_from_this<EventHub> {
 public:
  static std::shared_ptr<EventHub> create(EventStreamLimits limits = {});

  // A new stream of the session of `person`, or nullptr past either limit
  // or once closed.
  std::unique_ptr<EventStream> open(const std::string& session_key, const std::string& person);
  // Queues the event on every open stream of the session.
  void publish(const std::string& session_key, std::string_view event, std::string_view payload_json);
  // Ends every stream now and refuses new ones.
  void close_all();

  std::size_t open_streams() const;

 private:
  friend class EventStream;
  explicit EventHub(EventStreamLimits limits) : limits_(limits) {}
  void forget(const EventStream& stream);

  const EventStreamLimits limits_;
  mutable std::mutex mutex_;
  std::multimap<std::string, EventStream*, std::less<>> streams_;
  std::map<std::string, std::size_t, std::less<>> per_person_;
  bool closed_ = false;
};

}  // namespace tidemarrow::server
