#include "server/connections/waiting_room.hh"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "server/connections/request_head.hh"
#include "server/reply_mapping.hh"

namespace tidemarrow::server {
namespace {

using std::chrono::steady_clock;
using Phase = KeptConnection::Phase;

// How long, and how much, a closing connection keeps reading what the
// client still sends, so that it gets the reply instead of a reset.
constexpr std::chrono::milliseconds kLingerTime{1000};
// How often deadlines are looked at: they are kept to this much.
constexpr std::chrono::milliseconds kSweepEvery{100};
// How long a request must have been part-way before it counts as slow, and
// may be made to give way past a cap. A normal client's head and body come
// in separate writes, and on a loaded machine or a lossy network the body
// can trail the head by far more than a sweep: a whole office behind one
// address was refused 503 when it did. A slow client is still held to its
// request deadline, many times this.
constexpr std::chrono::milliseconds kSlowAfter{1000};
constexpr int kEventsAtOnce = 256;

std::string_view reason_phrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 413: return "Payload Too Large";
    case kStatusHeadTooLarge: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// A whole reply that ends the connection: {"error":…}.
std::string closing_reply(int status, std::string_view text) {
  const std::string body = error_body(text);
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  out += "Content-Type: " + std::string(kJsonContentType) + "\r\n";
  out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

std::uint32_t events_for(IoWant want) { return want == IoWant::Write ? EPOLLOUT : EPOLLIN; }

}  // namespace

WaitingRoom::WaitingRoom(ConnectionLimits limits, std::uint64_t max_body_bytes, TrustedProxies proxies,
                         OpenChannel open_channel, Whole whole, std::atomic<std::size_t>& open)
    : limits_(limits),
      max_body_bytes_(max_body_bytes),
      proxies_(std::move(proxies)),
      open_channel_(std::move(open_channel)),
      whole_(std::move(whole)),
      open_(open),
      incomplete_(std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max()),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_fd_;
  (void)::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_fd_, &event);
}

WaitingRoom::~WaitingRoom() {
  ::close(wake_fd_);
  ::close(epoll_);
}

void WaitingRoom::wake() {
  const std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

void WaitingRoom::take(int fd) {
  {
    std::lock_guard lock(inbox_mutex_);
    if (!closed_) {
      accepted_.push_back(fd);
      fd = -1;
    }
  }
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  wake();
}

bool WaitingRoom::give_back(std::unique_ptr<KeptConnection>& connection) {
  {
    std::lock_guard lock(inbox_mutex_);
    if (closed_) return false;
    returned_.push_back(std::move(connection));
  }
  wake();
  return true;
}

void WaitingRoom::stop() {
  stopping_ = true;
  wake();
}

void WaitingRoom::run() {
  epoll_event events[kEventsAtOnce];
  auto next_sweep = steady_clock::now() + kSweepEvery;
  while (!stopping_) {
    const int n = ::epoll_wait(epoll_, events, kEventsAtOnce, static_cast<int>(kSweepEvery.count()));
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_fd_) {
        std::uint64_t count = 0;
        (void)!::read(wake_fd_, &count, sizeof count);
        continue;
      }
      const auto it = held_.find(fd);
      if (it != held_.end()) on_ready(*it->second);
    }
    std::vector<int> accepted;
    std::vector<std::unique_ptr<KeptConnection>> returned;
    {
      std::lock_guard lock(inbox_mutex_);
      accepted.swap(accepted_);
      returned.swap(returned_);
    }
    for (std::unique_ptr<KeptConnection>& connection : returned) come_back(std::move(connection));
    for (const int fd : accepted) admit(fd);
    if (steady_clock::now() >= next_sweep) {
      end_overdue();
      next_sweep = steady_clock::now() + kSweepEvery;
    }
  }
  std::vector<int> accepted;
  std::vector<std::unique_ptr<KeptConnection>> returned;
  {
    std::lock_guard lock(inbox_mutex_);
    closed_ = true;
    accepted.swap(accepted_);
    returned.swap(returned_);
  }
  for (const int fd : accepted) ::close(fd);
  open_ -= returned.size();
  returned.clear();
  open_ -= held_.size();
  held_.clear();
}

void WaitingRoom::admit(int fd) {
  if (open_.load() >= limits_.total && !evict_an_idle_one() && !evict_one_over_the_caps()) {
    // One try to say why, never a wait.
    const std::string reply = closing_reply(kStatusServiceUnavailable, kTooManyConnectionsText);
    (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)::shutdown(fd, SHUT_WR);
    ::close(fd);
    return;
  }
  // Headers and body leave in separate writes; without this each reply
  // waits for the client's delayed acknowledgement.
  const int yes = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  const std::string peer = canonical_address(peer_of_socket(fd)).value_or(std::string());
  std::unique_ptr<Channel> channel = open_channel_(fd);
  if (!channel) return;
  auto connection = std::make_unique<KeptConnection>(std::move(channel), limits_);
  KeptConnection& kept = *connection;
  kept.peer = peer;
  kept.group = client_group_of(peer);
  const auto now = steady_clock::now();
  IoWant want = IoWant::Nothing;
  if (!kept.channel->handshake_step(want)) {
    if (want == IoWant::Nothing) return;
    // A handshake holds its partial state, as a partial request does.
    hold_incomplete(kept);
    kept.phase = Phase::Handshake;
    kept.want = want;
    kept.deadline = now + limits_.request_time;
  } else {
    kept.phase = Phase::Waiting;
    kept.idle_since = now;
    kept.deadline = now + limits_.idle_time;
  }
  ++open_;
  ++open_by_group_[kept.group];
  held_.emplace(fd, std::move(connection));
  watch(kept, EPOLL_CTL_ADD);
  if (kept.phase == Phase::Waiting) read_and_judge(kept);
}

void WaitingRoom::come_back(std::unique_ptr<KeptConnection> connection) {
  KeptConnection& kept = *connection;
  const int fd = kept.fd();
  held_.emplace(fd, std::move(connection));
  if (kept.phase == Phase::Ended) return end(fd);
  kept.want = IoWant::Read;
  watch(kept, EPOLL_CTL_ADD);
  // A pipelined request may be buffered already, or waiting inside TLS.
  if (kept.phase == Phase::Waiting) read_and_judge(kept);
}

void WaitingRoom::on_ready(KeptConnection& kept) {
  switch (kept.phase) {
    case Phase::Handshake: {
      IoWant want = IoWant::Nothing;
      if (kept.channel->handshake_step(want)) {
        kept.incomplete_pass.reset();
        kept.phase = Phase::Waiting;
        kept.idle_since = steady_clock::now();
        kept.deadline = kept.idle_since + limits_.idle_time;
        return read_and_judge(kept);
      }
      if (want == IoWant::Nothing) return end(kept.fd());
      if (want != kept.want) {
        kept.want = want;
        watch(kept, EPOLL_CTL_MOD);
      }
      return;
    }
    case Phase::Waiting: return read_and_judge(kept);
    case Phase::Lingering: {
      IoWant want = IoWant::Read;
      const bool open = kept.stream->drop_available(want);
      if (!open) return end(kept.fd());
      return;
    }
    case Phase::Serving:
    case Phase::Ended: return;
  }
}

void WaitingRoom::read_and_judge(KeptConnection& kept) {
  // Room for the largest head and body, with a chunked body's framing.
  const std::size_t most = limits_.head_bytes + 2 * max_body_bytes_ + 1;
  IoWant want = IoWant::Read;
  const bool open = kept.stream->take_available(most, want);
  if (!open && !kept.stream->has_buffered()) return end(kept.fd());
  if (!judge(kept)) return;
  // The client's end came before the rest of its request.
  if (!open) return end(kept.fd());
  if (want != IoWant::Nothing && want != kept.want) {
    kept.want = want;
    watch(kept, EPOLL_CTL_MOD);
  }
}

bool WaitingRoom::judge(KeptConnection& kept) {
  using Kind = ConnectionStream::Arrival::Kind;
  ConnectionStream::Arrival arrival = kept.stream->next_request(limits_.head_bytes, max_body_bytes_);
  switch (arrival.kind) {
    case Kind::Nothing: return true;
    case Kind::Refused: refuse(kept, arrival.refusal.status, arrival.refusal.text); return false;
    case Kind::Partial:
      if (kept.started) return true;
      kept.started = true;
      kept.deadline = steady_clock::now() + limits_.request_time;
      hold_incomplete(kept);
      return true;
    case Kind::Whole: break;
  }
  kept.incomplete_pass.reset();
  kept.started = false;
  kept.head_size = arrival.head_size;
  kept.framing = arrival.framing;
  kept.client = proxies_.client_of(kept.peer, arrival.forwarded_for);
  kept.client_group = client_group_of(kept.client);
  kept.phase = Phase::Serving;
  const int fd = kept.fd();
  (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  const auto it = held_.find(fd);
  std::unique_ptr<KeptConnection> going = std::move(it->second);
  held_.erase(it);
  whole_(std::move(going));
  return false;
}

void WaitingRoom::refuse(KeptConnection& kept, int status, std::string_view text) {
  const std::string reply = closing_reply(status, text);
  kept.incomplete_pass.reset();
  // One try: a client that cannot take a few hundred bytes at once gets
  // only the connection's end.
  if (!kept.channel->send(reply.data(), reply.size(), std::chrono::milliseconds(0))) return end(kept.fd());
  kept.stream->finish_sending();
  kept.phase = Phase::Lingering;
  kept.idle_since = steady_clock::now();
  kept.deadline = kept.idle_since + std::min(kLingerTime, limits_.request_time);
  IoWant want = IoWant::Read;
  if (!kept.stream->drop_available(want)) return end(kept.fd());
}

std::size_t WaitingRoom::part_way() const { return incomplete_.open(); }

void WaitingRoom::hold_incomplete(KeptConnection& kept) {
  kept.started_at = steady_clock::now();
  // Counted only: the caps are held by `make_slowest_give_way`.
  std::optional<ConnectionGate::Pass> pass = incomplete_.admit(kept.group);
  if (pass) kept.incomplete_pass.emplace(std::move(*pass));
}

void WaitingRoom::make_slowest_give_way() {
  // Only what has been part-way for a while: a normal client's request is
  // part-way for a moment too (its head and body come in separate writes),
  // and it must never be the one refused, however many share its address.
  const auto started_before = steady_clock::now() - kSlowAfter;
  std::vector<std::pair<SteadyTime, int>> slow;
  for (const auto& [fd, connection] : held_) {
    if (connection->incomplete_pass && connection->started_at <= started_before) {
      slow.emplace_back(connection->started_at, fd);
    }
  }
  std::sort(slow.begin(), slow.end());
  const auto give_way = [&](int fd) {
    KeptConnection& kept = *held_.at(fd);
    if (kept.phase == Phase::Handshake) return end(fd);
    refuse(kept, kStatusServiceUnavailable, kTooManyConnectionsText);
  };
  // Past an address's own share, its oldest give way.
  for (auto& [since, fd] : slow) {
    KeptConnection& kept = *held_.at(fd);
    if (!proxies_.trusts(kept.peer) && incomplete_.open_from(kept.group) > limits_.per_address) {
      give_way(fd);
      fd = -1;
    }
  }
  // Past the total, the oldest of the address holding the most.
  while (incomplete_.open() > limits_.incomplete_cap()) {
    int chosen = -1;
    std::size_t chosen_count = 0;
    for (const auto& [since, fd] : slow) {
      if (fd < 0 || held_.count(fd) == 0 || !held_.at(fd)->incomplete_pass) continue;
      const std::size_t count = incomplete_.open_from(held_.at(fd)->group);
      if (count > chosen_count) {
        chosen = fd;
        chosen_count = count;
      }
    }
    if (chosen < 0) return;
    give_way(chosen);
  }
}

void WaitingRoom::watch(KeptConnection& kept, int op) {
  epoll_event event{};
  event.events = events_for(kept.want);
  event.data.fd = kept.fd();
  (void)::epoll_ctl(epoll_, op, kept.fd(), &event);
}

void WaitingRoom::end(int fd) {
  const auto it = held_.find(fd);
  if (it == held_.end()) return;
  (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  const auto group = open_by_group_.find(it->second->group);
  if (group != open_by_group_.end() && --group->second == 0) open_by_group_.erase(group);
  held_.erase(it);
  --open_;
}

bool WaitingRoom::evict_an_idle_one() {
  // An idle connection (or one already answered and closing) of the
  // address holding the most, the longest idle of those: whoever holds many
  // gives way first.
  KeptConnection* chosen = nullptr;
  std::size_t chosen_count = 0;
  for (auto& [fd, connection] : held_) {
    KeptConnection& kept = *connection;
    const bool idle = kept.phase == Phase::Waiting && !kept.started && !kept.stream->has_buffered();
    if (!idle && kept.phase != Phase::Lingering) continue;
    const std::size_t count = open_by_group_[kept.group];
    if (chosen == nullptr || count > chosen_count || (count == chosen_count && kept.idle_since < chosen->idle_since)) {
      chosen = &kept;
      chosen_count = count;
    }
  }
  if (chosen == nullptr) return false;
  end(chosen->fd());
  return true;
}

bool WaitingRoom::evict_one_over_the_caps() {
  // The oldest part request of the address holding the most, when that
  // address is past its share or all of them past theirs.
  const bool over_total = incomplete_.open() > limits_.incomplete_cap();
  KeptConnection* chosen = nullptr;
  std::size_t chosen_count = 0;
  for (auto& [fd, connection] : held_) {
    KeptConnection& kept = *connection;
    if (!kept.incomplete_pass) continue;
    const std::size_t count = incomplete_.open_from(kept.group);
    const bool over_share = !proxies_.trusts(kept.peer) && count > limits_.per_address;
    if (!over_share && !over_total) continue;
    if (chosen == nullptr || count > chosen_count || (count == chosen_count && kept.started_at < chosen->started_at)) {
      chosen = &kept;
      chosen_count = count;
    }
  }
  if (chosen == nullptr) return false;
  end(chosen->fd());
  return true;
}

void WaitingRoom::end_overdue() {
  const auto now = steady_clock::now();
  std::vector<int> overdue;
  for (const auto& [fd, connection] : held_) {
    if (connection->phase != Phase::Serving && now >= connection->deadline) overdue.push_back(fd);
  }
  for (const int fd : overdue) end(fd);
  make_slowest_give_way();
}

}  // namespace tidemarrow::server
