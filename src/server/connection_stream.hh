#pragma once
// One connection as the HTTP library reads and writes it, kept for the
// whole connection so that pipelined requests (sent before the previous
// reply) stay buffered and are answered in order.
//
// Each request is read against a deadline that covers its head and body
// together. Its head is read here first and judged (`request_head.hh`);
// once accepted, the library may read exactly that request's bytes and no
// more, so a handler that leaves its body unread can never make the body
// pass for the next request: the rest is skipped, or the connection closed.

#include <httplib.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "server/connection_channel.hh"
#include "server/request_head.hh"

namespace tidemarrow::server {

class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Channel& channel, std::chrono::milliseconds write_wait);

  // Waits for the next request's first byte (or one already buffered)
  // until the deadline or until `stopping`.
  bool wait_for_request(SteadyTime deadline, const std::atomic<bool>& stopping);

  enum class HeadOutcome { Complete, Malformed, TooLarge, Ended };
  struct Head {
    HeadOutcome outcome = HeadOutcome::Ended;
    std::string_view text;  // Complete: the whole head; valid until the next read
  };
  // Buffers the next request's head, at most `max_bytes`, by `deadline`
  // (which then holds for its body too). Nothing is handed out yet.
  Head read_head(std::size_t max_bytes, SteadyTime deadline);

  // The accepted request: its head of `head_size` bytes and its body.
  void begin_request(std::size_t head_size, const BodyFraming& framing);
  // Reads past what the library left of a request with a known length.
  // False when the body's end cannot be known (chunked) or did not come.
  bool skip_rest_of_request();

  // Ends the connection after a reply: the sending side is closed and what
  // the client still sends is read and dropped for a moment (at most
  // `max_bytes`), so the reply reaches it instead of a reset.
  void linger(std::chrono::milliseconds time, std::size_t max_bytes);

  // The bytes written to the connection since it opened.
  std::uint64_t bytes_written() const { return written_; }

  // httplib::Stream
  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return channel_.fd(); }

 private:
  std::size_t buffered() const { return buffer_.size() - read_at_; }
  // Appends what arrives next; false at the end of the stream or the deadline.
  bool fill(SteadyTime deadline);

  Channel& channel_;
  std::chrono::milliseconds write_wait_;
  std::string buffer_;
  std::size_t read_at_ = 0;
  SteadyTime deadline_{};
  // Bytes handed to the library since the connection opened, and where the
  // current request ends in that count.
  std::uint64_t handed_out_ = 0;
  std::uint64_t request_end_ = 0;
  std::uint64_t written_ = 0;
};

// "1.2.3.4" or "2001:db8::1" and the port of the socket's peer (`peer`
// true) or its own end; an IPv4 address mapped into IPv6 is shown as IPv4.
void socket_address(int fd, bool peer, std::string& ip, int& port);
// The peer as one client for the connection caps: its IPv4 address, or the
// /64 network of its IPv6 address (one subscriber's usual share, so that
// hopping between its addresses gains nothing), e.g. "2001:db8:1:2::/64".
std::string client_of_socket(int fd);

}  // namespace tidemarrow::server
