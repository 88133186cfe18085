/*
 * Runs whole requests on a fixed set of workers while one other thread looks after the connections
 * that are not being served. A connection goes from the waiting room through the ready queue to a
 * worker, which runs its request, sets the phase and deadline that come next, and gives it back to
 * the room. It has a single owner at each step, passed on by moving the pointer, so serving it
 * takes no lock.
 */
#include "server/connections/connection_keeper.hh"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "server/connections/connection_stream.hh"
#include "server/connections/kept_connection.hh"
#include "server/connections/waiting_room.hh"

namespace tidemarrow::server {
namespace {

using std::chrono::steady_clock;
using Phase = KeptConnection::Phase;

constexpr std::chrono::milliseconds kLingerTime{1000};

// The connection whose request this worker runs.
thread_local const Channel* serving_channel = nullptr;

// Marks the channel for the length of one request, so that code deep inside a handler can ask
// request_client_gone without being given the connection. The destructor clears it even when the
// handler throws.
class ServingScope {
 public:
  explicit ServingScope(const Channel& channel) { serving_channel = &channel; }
  ~ServingScope() { serving_channel = nullptr; }
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;
};

}  // namespace

bool request_client_gone() {
  if (serving_channel == nullptr) return false;
  // A timeout of 0 makes this a look, not a wait. A client that has shut only its sending side
  // counts as gone too.
  pollfd watched{serving_channel->fd(), POLLRDHUP, 0};
  if (::poll(&watched, 1, 0) <= 0) return false;
  return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The queue gets half the thread count, but at least 1: 8 threads give 4, and 1 gives 1. Threads
// start in the body, when every member they use exists. The room reaches open_channel_ through
// `this`, so bind can supply it after construction.
ConnectionKeeper::ConnectionKeeper(ConnectionLimits limits, std::size_t threads, std::uint64_t max_body_bytes,
                                   TrustedProxies proxies, AfterRequest after_request)
    : limits_(limits),
      max_body_bytes_(max_body_bytes),
      after_request_(std::move(after_request)),
      ready_(std::max<std::size_t>(threads, 2) / 2) {
  waiting_ = std::make_unique<WaitingRoom>(
      limits, max_body_bytes, std::move(proxies), [this](int fd) { return open_channel_(fd); },
      [this](std::unique_ptr<KeptConnection> whole) {
        // Copied out first, because the order in which arguments are evaluated is not fixed and
        // the move could empty `whole` before its key was read.
        const std::string key = whole->client_group;
        ready_.push(std::move(whole), key);
      },
      open_);
  waiter_ = std::thread([this] { waiting_->run(); });
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    workers_.emplace_back([this] { serve_requests(); });
  }
}

ConnectionKeeper::~ConnectionKeeper() { stop(); }

void ConnectionKeeper::bind(OpenChannel open, RunRequest run) {
  open_channel_ = std::move(open);
  run_ = std::move(run);
}

void ConnectionKeeper::take(int fd) { waiting_->take(fd); }

std::size_t ConnectionKeeper::part_way() const { return waiting_->part_way(); }

void ConnectionKeeper::stop() {
  std::lock_guard lock(stop_mutex_);
  if (stopped_) return;
  stopped_ = true;
  stopping_ = true;
  // The waiting thread must have ended before the queue shuts down, since it is the one that
  // pushes to it; the workers are joined last. The mutex is held throughout, so a second caller
  // returns only when all is done. A worker must not call this, as it would join itself.
  waiting_->stop();
  waiter_.join();
  ready_.shut_down();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void ConnectionKeeper::serve_requests() {
  for (;;) {
    WorkerQueue<KeptConnection>::Taken next = ready_.pop();
    if (!next.item) return;
    serve(*next.item);
    ready_.done(next.key);
    hand_back(std::move(next.item));
  }
}

void ConnectionKeeper::serve(KeptConnection& kept) {
  ConnectionStream& stream = *kept.stream;
  stream.set_request_client(kept.client == kept.peer ? std::string() : kept.client);
  stream.begin_request(kept.head_size, kept.framing, steady_clock::now() + limits_.request_time);
  // A chunked body's end is known to the library by its own reading: the
  // connection ends with its reply, whatever the judge's count said.
  const bool last = kept.served + 1 == limits_.requests_per_connection ||
                    kept.framing.kind == BodyFraming::Kind::Chunked || stopping_;
  // Raised after `last` is worked out: with a limit of 100, `served` is 99 when the hundredth
  // request starts, and 99 + 1 makes it the last.
  ++kept.served;
  bool client_closes = false;
  // The stream counts over the whole connection, so one reply's size is the difference.
  const std::uint64_t written_before = stream.bytes_written();
  bool ran = false;
  {
    const ServingScope scope(*kept.channel);
    ran = run_(stream, last, client_closes);
  }
  if (after_request_) after_request_(stream.bytes_written() - written_before);
  const auto now = steady_clock::now();
  if (!ran) {
    kept.phase = Phase::Ended;
  } else if (last || client_closes) {
    // Only the sending side ends here. Closing a socket that still has unread input can make TCP
    // reset the connection and lose the end of the reply before the client has read it.
    stream.finish_sending();
    kept.phase = Phase::Lingering;
    kept.idle_since = now;
    kept.deadline = now + std::min(kLingerTime, limits_.request_time);
  } else if (!stream.skip_rest_of_request()) {
    // Without a known end of this request, the bytes that follow cannot be taken for the start of
    // another.
    kept.phase = Phase::Ended;
  } else {
    kept.phase = Phase::Waiting;
    kept.idle_since = now;
    kept.deadline = now + limits_.idle_time;
  }
}

void ConnectionKeeper::hand_back(std::unique_ptr<KeptConnection> connection) {
  if (waiting_->give_back(connection)) return;
  // Destroyed before the count falls, so open_ does not drop while the connection is still held.
  connection.reset();
  --open_;
}

}  // namespace tidemarrow::server
