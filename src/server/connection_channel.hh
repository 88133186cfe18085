#pragma once
// The bytes of one client connection, plain TCP or TLS, over a socket in
// non-blocking mode: every wait has an end, given as a deadline for reads
// and as the longest single wait for writes. Owns the socket.

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include <sys/types.h>

namespace tidemarrow::server {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class WaitOutcome { Ready, TimedOut, Stopped, Failed };

// Waits until `fd` is ready for `events` (poll's), the deadline passes, or
// `stopping` (when given) turns true; the flag is looked at every 50 ms.
WaitOutcome wait_for_socket(int fd, short events, SteadyTime deadline, const std::atomic<bool>* stopping = nullptr);

class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  virtual ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Up to `size` bytes: their count, 0 at the end of the stream, -1 on an
  // error or once the deadline has passed.
  virtual ssize_t receive(char* data, std::size_t size, SteadyTime deadline) = 0;
  // All of it, or false.
  virtual bool send(const char* data, std::size_t size, std::chrono::milliseconds longest_wait) = 0;
  // Bytes already taken off the socket but not yet handed out (TLS).
  virtual bool has_pending() const { return false; }
  // Ends the sending side: the client reads the reply to its end.
  virtual void finish_sending();

  int fd() const { return fd_; }

 private:
  int fd_;
};

// The socket as it is, in non-blocking mode.
std::unique_ptr<Channel> plain_channel(int fd);
// TLS over the socket with `context`'s certificate; nullptr (and the socket
// closed) when the handshake fails or is not done by `deadline`.
std::unique_ptr<Channel> tls_channel(int fd, SSL_CTX* context, SteadyTime deadline);

}  // namespace tidemarrow::server
