/*
 * Reads a connection through one growing buffer that the requests on it share, and counts what is
 * handed out so that each request has an end. The calls go in a fixed order per request:
 * wait_for_request, read_head, begin_request, then reads by the library and skip_rest_of_request.
 * read_head only looks at the buffer, so the same head bytes are handed out again by read. The
 * deadline given to read_head stays in force for the later reads, while writes have their own
 * wait. Two free functions turn a socket's addresses into text.
 */
#include "server/connection_stream.hh"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace tidemarrow::server {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

}  // namespace

// When the address cannot be read, `ip` is left empty and `port` 0.
void socket_address(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                     : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ip.clear();
  port = 0;
  if (r != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      ::inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    }
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// Empty when the peer cannot be read. A mapped IPv4 address falls through to the plain form, so it
// counts as the same client as over IPv4.
std::string client_of_socket(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  if (address.ss_family == AF_INET6) {
    in6_addr network = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
    if (!IN6_IS_ADDR_V4MAPPED(&network)) {
      // Zeroes the lower 64 bits: 2001:db8:1:2:3:4:5:6 gives "2001:db8:1:2::/64".
      std::fill(network.s6_addr + 8, network.s6_addr + 16, 0);
      char text[INET6_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET6, &network, text, sizeof text);
      return std::string(text) + "/64";
    }
  }
  std::string ip;
  int port = 0;
  socket_address(fd, true, ip, port);
  return ip;
}

ConnectionStream::ConnectionStream(Channel& channel, std::chrono::milliseconds write_wait)
    : channel_(channel), write_wait_(write_wait) {}

// May move or reallocate the buffer, which ends every view into it, a head's text included.
bool ConnectionStream::fill(SteadyTime deadline) {
  if (read_at_ > 0 && read_at_ == buffer_.size()) {
    buffer_.clear();
    // Consumed bytes are dropped only when they outweigh the rest: with 20,000 of 30,000 read,
    // 10,000 are moved. This keeps pipelined input from being shifted on every fill.
    read_at_ = 0;
  } else if (read_at_ > kReadChunk && read_at_ * 2 > buffer_.size()) {
    buffer_.erase(0, read_at_);
    read_at_ = 0;
  }
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kReadChunk);
  const ssize_t n = channel_.receive(buffer_.data() + had, kReadChunk, deadline);
  // Trims the buffer to what arrived; an error's -1 counts as 0 bytes.
  buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  return n > 0;
}

bool ConnectionStream::wait_for_request(SteadyTime deadline, const std::atomic<bool>& stopping) {
  if (stopping.load()) return false;
  // Bytes already taken off the socket would not wake a poll, so they are checked first.
  if (buffered() > 0 || channel_.has_pending()) return true;
  return wait_for_socket(channel_.fd(), POLLIN, deadline, &stopping) == WaitOutcome::Ready;
}

ConnectionStream::Head ConnectionStream::read_head(std::size_t max_bytes, SteadyTime deadline) {
  deadline_ = deadline;
  for (;;) {
    const std::string_view bytes = std::string_view(buffer_).substr(read_at_, std::min(buffered(), max_bytes));
    const HeadScan scan = scan_request_head(bytes);
    if (scan.malformed) return Head{HeadOutcome::Malformed, {}};
    if (scan.end) return Head{HeadOutcome::Complete, bytes.substr(0, *scan.end)};
    // Checked after the scan, so a head of exactly `max_bytes` is still accepted.
    if (buffered() >= max_bytes) return Head{HeadOutcome::TooLarge, {}};
    if (!fill(deadline_)) return Head{HeadOutcome::Ended, {}};
  }
}

// With 500 bytes handed out, a head of 200 and a body of 50, the request ends at 750. A chunked
// body gets the largest value, which leaves read unbounded.
void ConnectionStream::begin_request(std::size_t head_size, const BodyFraming& framing) {
  request_end_ = framing.kind == BodyFraming::Kind::Chunked ? std::numeric_limits<std::uint64_t>::max()
                                                            : handed_out_ + head_size + framing.length;
}

bool ConnectionStream::skip_rest_of_request() {
  if (request_end_ == std::numeric_limits<std::uint64_t>::max()) return false;
  char scratch[kReadChunk];
  while (handed_out_ < request_end_) {
    if (read(scratch, sizeof scratch) <= 0) return false;
  }
  return true;
}

void ConnectionStream::linger(std::chrono::milliseconds time, std::size_t max_bytes) {
  channel_.finish_sending();
  // One deadline for the whole loop, so a client that trickles bytes cannot prolong it.
  const SteadyTime until = std::chrono::steady_clock::now() + time;
  char scratch[kReadChunk];
  std::size_t dropped = 0;
  while (dropped < max_bytes) {
    const ssize_t n = channel_.receive(scratch, sizeof scratch, until);
    if (n <= 0) return;
    dropped += static_cast<std::size_t>(n);
  }
}

bool ConnectionStream::is_readable() const {
  if (buffered() > 0 || channel_.has_pending()) return true;
  return wait_for_socket(channel_.fd(), POLLIN, deadline_) == WaitOutcome::Ready;
}

bool ConnectionStream::is_writable() const {
  // The wait starts anew at each call, apart from the request's deadline.
  return wait_for_socket(channel_.fd(), POLLOUT, std::chrono::steady_clock::now() + write_wait_) ==
         WaitOutcome::Ready;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  // Never past the current request: what follows belongs to the next one.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, request_end_ - handed_out_));
  // 0 marks the request's end; a stream that ends or times out before it gives -1.
  if (size == 0) return 0;
  // Refills only when the buffer is empty, so a read may return less than asked.
  if (buffered() == 0 && !fill(deadline_)) return -1;
  const std::size_t n = std::min(size, buffered());
  std::memcpy(ptr, buffer_.data() + read_at_, n);
  read_at_ += n;
  handed_out_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (!channel_.send(ptr, size, write_wait_)) return -1;
  // Counts whole sends only; a failed one adds nothing, even if part of it left.
  written_ += size;
  return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  socket_address(channel_.fd(), true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  socket_address(channel_.fd(), false, ip, port);
}

}  // namespace tidemarrow::server
