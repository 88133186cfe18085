/*
 * Buffers one connection's input and serves it twice: first to the judging of whether a whole
 * request has arrived, then to the HTTP library as a stream that ends where that request ends.
 * Both work on buffer_, where read_at_ marks the first byte not yet handed out. For each request
 * the order is take_available until next_request reports it whole, begin_request with the head
 * size and framing found, the library's reads and writes, then skip_rest_of_request. Bytes of a
 * later request stay in the buffer throughout.
 */
#include "server/connections/connection_stream.hh"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "server/reply_mapping.hh"

namespace tidemarrow::server {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

}  // namespace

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
    // Gives the same text as canonical_address does, so a peer on a dual-stack socket compares
    // equal to its IPv4 entry.
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      ::inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    }
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

std::string peer_of_socket(int fd) {
  std::string ip;
  int port = 0;
  socket_address(fd, true, ip, port);
  return ip;
}

ConnectionStream::ConnectionStream(Channel& channel, std::chrono::milliseconds write_wait)
    : channel_(channel), write_wait_(write_wait) {}

// Adds `size` bytes at the end for a read to fill, first dropping handed-out bytes when that is
// cheap. With 40,000 bytes buffered and read_at_ at 30,000, the front is erased and only 10,000
// bytes move; at 10,000 nothing is moved. Offsets into the buffer must be taken after this call.
void ConnectionStream::make_room(std::size_t size) {
  if (read_at_ > 0 && read_at_ == buffer_.size()) {
    buffer_.clear();
    read_at_ = 0;
  } else if (read_at_ > kReadChunk && read_at_ * 2 > buffer_.size()) {
    buffer_.erase(0, read_at_);
    read_at_ = 0;
  }
  buffer_.resize(buffer_.size() + size);
}

bool ConnectionStream::fill(SteadyTime deadline) {
  make_room(kReadChunk);
  const std::size_t at = buffer_.size() - kReadChunk;
  const ssize_t n = channel_.receive(buffer_.data() + at, kReadChunk, deadline);
  // Cuts the unused room off again. An error counts as 0 bytes, so no filler is left to be read as
  // input.
  buffer_.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  return n > 0;
}

// True means the connection is still good, either with enough bytes or with `want` naming what to
// wait for; false means it has ended or failed. Reading goes by whole chunks, so the buffer can
// pass `most`: a limit of 65,536 can leave up to 81,919 bytes unread.
bool ConnectionStream::take_available(std::size_t most, IoWant& want) {
  for (;;) {
    if (buffered() >= most) {
      want = IoWant::Nothing;
      return true;
    }
    make_room(kReadChunk);
    const std::size_t at = buffer_.size() - kReadChunk;
    const ssize_t n = channel_.receive_now(buffer_.data() + at, kReadChunk, want);
    buffer_.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    // Must be tested before the next line, since kNothingYet is negative as well.
    if (n == kNothingYet) return true;
    if (n <= 0) return false;
  }
}

// For input nobody will read: it goes to a scratch buffer, so a client that keeps sending adds
// nothing to memory.
bool ConnectionStream::drop_available(IoWant& want) {
  buffer_.clear();
  read_at_ = 0;
  char scratch[kReadChunk];
  for (;;) {
    const ssize_t n = channel_.receive_now(scratch, sizeof scratch, want);
    if (n == kNothingYet) return true;
    if (n <= 0) return false;
  }
}

// Consumes nothing: every call judges the unread bytes from their start, so it can be repeated as
// more arrive. With no bytes it returns a default Arrival.
ConnectionStream::Arrival ConnectionStream::next_request(std::size_t max_head_bytes,
                                                         std::uint64_t max_body_bytes) const {
  using Kind = Arrival::Kind;
  Arrival out;
  const std::string_view bytes = std::string_view(buffer_).substr(read_at_);
  if (bytes.empty()) return out;
  const auto refused = [&](int status, std::string_view text) {
    out.kind = Kind::Refused;
    out.refusal = HeadRefusal{status, text};
    return out;
  };
  // The scan sees no further than the limit, so a head that ends beyond it looks unfinished and is
  // refused below once that many bytes are there.
  const HeadScan scan = scan_request_head(bytes.substr(0, max_head_bytes));
  if (scan.malformed) return refused(kStatusBadRequest, kMalformedHeadText);
  if (!scan.end) {
    if (bytes.size() >= max_head_bytes) return refused(kStatusHeadTooLarge, kHeadTooLargeText);
    out.kind = Kind::Partial;
    return out;
  }
  HeadVerdict verdict = judge_request_head(bytes.substr(0, *scan.end), max_body_bytes);
  if (!verdict.framing) return refused(verdict.refusal.status, verdict.refusal.text);
  const std::string_view body = bytes.substr(*scan.end);
  out.kind = Kind::Partial;
  if (verdict.framing->kind == BodyFraming::Kind::Length) {
    // With a declared length of 50, 40 body bytes are still partial. At 60 the request is whole,
    // and the extra 10 are left for the next one.
    if (body.size() < verdict.framing->length) return out;
  } else {
    const ChunkedScan chunks = scan_chunked_body(body);
    if (chunks.malformed) return refused(kStatusBadRequest, kMalformedChunksText);
    // The chunks' framing around the body's bytes, at most this much.
    if (!chunks.end) {
      // The size compared includes chunk sizes and line ends, hence the allowance of twice the
      // cap: with a cap of 1,000, an unfinished body of 2,000 bytes may go on and one of 2,001 is
      // refused.
      if (body.size() > 2 * max_body_bytes) return refused(kStatusPayloadTooLarge, status_text(kStatusPayloadTooLarge));
      return out;
    }
  }
  out.kind = Kind::Whole;
  out.head_size = *scan.end;
  out.framing = *verdict.framing;
  out.forwarded_for = std::move(verdict.forwarded_for);
  return out;
}

void ConnectionStream::begin_request(std::size_t head_size, const BodyFraming& framing, SteadyTime deadline) {
  deadline_ = deadline;
  // A position in the count of all bytes handed out on this connection: 500 handed out before, a
  // head of 200 and a body of 50 end at 750. A chunked body gets the largest value, which stands
  // for no known end.
  request_end_ = framing.kind == BodyFraming::Kind::Chunked ? std::numeric_limits<std::uint64_t>::max()
                                                            : handed_out_ + head_size + framing.length;
}

bool ConnectionStream::skip_rest_of_request() {
  if (request_end_ == std::numeric_limits<std::uint64_t>::max()) return false;
  char scratch[kReadChunk];
  while (handed_out_ < request_end_) {
    // Goes through read, so the skipping stops at the request's end and keeps to its deadline.
    if (read(scratch, sizeof scratch) <= 0) return false;
  }
  return true;
}

bool ConnectionStream::is_readable() const {
  // Poll knows only about the socket: bytes already in the buffer or inside the TLS library would
  // otherwise be waited for in vain.
  if (buffered() > 0 || channel_.has_pending()) return true;
  return wait_for_socket(channel_.fd(), POLLIN, deadline_) == WaitOutcome::Ready;
}

bool ConnectionStream::is_writable() const {
  return wait_for_socket(channel_.fd(), POLLOUT, std::chrono::steady_clock::now() + write_wait_) ==
         WaitOutcome::Ready;
}

// Once begin_request has set the end, handed_out_ cannot pass it, because each read is cut to what
// remains; so the unsigned subtraction does not wrap.
ssize_t ConnectionStream::read(char* ptr, size_t size) {
  // Never past the current request: what follows belongs to the next one.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, request_end_ - handed_out_));
  // 0 tells the library that the request is used up; a closed connection or a passed deadline
  // gives -1.
  if (size == 0) return 0;
  // The socket is read only when the buffer is empty, so a caller gets what is at hand, perhaps
  // less than it asked for, without waiting for more.
  if (buffered() == 0 && !fill(deadline_)) return -1;
  const std::size_t n = std::min(size, buffered());
  std::memcpy(ptr, buffer_.data() + read_at_, n);
  read_at_ += n;
  handed_out_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (!channel_.send(ptr, size, write_wait_)) return -1;
  // Counts completed writes only; one that fails part-way adds nothing.
  written_ += size;
  return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  socket_address(channel_.fd(), true, ip, port);
  // Replaces the address alone: behind a proxy the port is still that of the proxy's connection.
  if (!request_client_.empty()) ip = request_client_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  socket_address(channel_.fd(), false, ip, port);
}

}  // namespace tidemarrow::server
