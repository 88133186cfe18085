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

#include "server/connections/connection_channel.hh"
#include "server/connections/request_head.hh"

namespace tidemarrow::server {

class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Channel& channel, std::chrono::milliseconds write_wait);

  // Takes what the client has sent so far without waiting, until the
  // buffer holds `most` bytes: false once the stream has ended or failed,
  // else `want` says what to wait for before the next call.
  bool take_available(std::size_t most, IoWant& want);
  // Drops what is buffered and what the client has sent so far; false
  // once the stream has ended.
  bool drop_available(IoWant& want);
  bool has_buffered() const { return buffered() > 0; }

  // How far the next request has arrived, judged from the buffer alone.
  struct Arrival {
    enum class Kind { Nothing, Partial, Whole, Refused } kind = Kind::Nothing;
    HeadRefusal refusal;  // Refused
    // Whole: the head's size and how its body is framed.
    std::size_t head_size = 0;
    BodyFraming framing;
    std::optional<std::string> forwarded_for;
  };
  Arrival next_request(std::size_t max_head_bytes, std::uint64_t max_body_bytes) const;

  // The client of the next request as the service counts it, when it is
  // not the socket's peer (a trusted proxy's client).
  void set_request_client(std::string ip) { request_client_ = std::move(ip); }

  // The accepted request: its head of `head_size` bytes and its body,
  // which the library reads by `deadline`.
  void begin_request(std::size_t head_size, const BodyFraming& framing, SteadyTime deadline);
  // Reads past what the library left of a request with a known length.
  // False when the body's end cannot be known (chunked) or did not come.
  bool skip_rest_of_request();

  // Ends the sending side after the last reply; what the client still
  // sends is then dropped for a moment, so that the reply reaches it
  // instead of a reset.
  void finish_sending() { channel_.finish_sending(); }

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
  // Makes room at the buffer's end for `size` more bytes.
  void make_room(std::size_t size);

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
  std::string request_client_;
};

// "1.2.3.4" or "2001:db8::1" and the port of the socket's peer (`peer`
// true) or its own end; an IPv4 address mapped into IPv6 is shown as IPv4.
void socket_address(int fd, bool peer, std::string& ip, int& port);
// The socket's peer as `client_address.hh` writes addresses.
std::string peer_of_socket(int fd);

}  // namespace tidemarrow::server
