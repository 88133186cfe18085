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

// What a step that must not wait needs before it can go on.
enum class IoWant { Nothing, Read, Write };
// `Channel::receive_now`: nothing can be read before the socket is ready.
inline constexpr ssize_t kNothingYet = -2;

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
  // What is there now, without waiting: as `receive`, or kNothingYet with
  // `want` saying what the socket must be ready for first.
  virtual ssize_t receive_now(char* data, std::size_t size, IoWant& want) = 0;
  // One step of the TLS handshake without waiting: true once done, false
  // with `want` set while it goes on, or with `want` Nothing once it failed.
  virtual bool handshake_step(IoWant& want) {
    want = IoWant::Nothing;
    return true;
  }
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
// TLS over the socket with `context`'s certificate, its handshake still to
// be run with `handshake_step`; nullptr (and the socket closed) when TLS
// cannot be set up.
std::unique_ptr<Channel> tls_channel(int fd, SSL_CTX* context);

}  // namespace tidemarrow::server
