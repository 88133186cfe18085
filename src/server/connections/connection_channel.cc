/*
 * Moves bytes over a non-blocking socket, either directly or through OpenSSL, behind one
 * interface. Each blocking call tries the transfer first and waits in wait_for_socket only when
 * the socket or the TLS library cannot go on, then tries again. The calls that must not wait
 * report the readiness they need instead, leaving the wait to the caller. A channel owns its
 * descriptor from construction until its destructor closes it.
 */
#include "server/connections/connection_channel.hh"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tidemarrow::server {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStopCheck{50};

void make_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

class PlainChannel final : public Channel {
 public:
  explicit PlainChannel(int fd) : Channel(fd) { make_non_blocking(fd); }

  ssize_t receive(char* data, std::size_t size, SteadyTime deadline) override {
    for (;;) {
      const ssize_t n = ::recv(fd(), data, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      // The deadline is a fixed point in time, so going round the loop again after a wake-up with
      // nothing to read does not extend it.
      if (wait_for_socket(fd(), POLLIN, deadline) != WaitOutcome::Ready) return -1;
    }
  }

  ssize_t receive_now(char* data, std::size_t size, IoWant& want) override {
    for (;;) {
      const ssize_t n = ::recv(fd(), data, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      want = IoWant::Read;
      return kNothingYet;
    }
  }

  bool send(const char* data, std::size_t size, milliseconds longest_wait) override {
    while (size > 0) {
      // Without MSG_NOSIGNAL, writing to a connection the client has closed raises SIGPIPE, which
      // by default ends the whole process.
      const ssize_t n = ::send(fd(), data, size, MSG_NOSIGNAL);
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // Set anew for each wait: with a 10 s limit a long reply may take minutes, as long as the
      // client takes some bytes within every 10 s.
      const SteadyTime deadline = std::chrono::steady_clock::now() + longest_wait;
      if (wait_for_socket(fd(), POLLOUT, deadline) != WaitOutcome::Ready) return false;
    }
    return true;
  }
};

class TlsChannel final : public Channel {
 public:
  TlsChannel(int fd, SSL* ssl) : Channel(fd), ssl_(ssl) {}
  ~TlsChannel() override {
    // OpenSSL treats a shutdown during the handshake as an error, and after finish_sending the
    // closing alert has already been tried. SSL_free leaves the descriptor open; the base
    // destructor, which runs after this one, closes it.
    if (!finished_ && SSL_is_init_finished(ssl_)) (void)SSL_shutdown(ssl_);  // one try: never waits
    SSL_free(ssl_);
  }

  bool handshake_step(IoWant& want) override {
    want = IoWant::Nothing;
    const int r = SSL_accept(ssl_);
    if (r == 1) return true;
    want = want_of(SSL_get_error(ssl_, r));
    return false;
  }

  ssize_t receive_now(char* data, std::size_t size, IoWant& want) override {
    const int n = SSL_read(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
    if (n > 0) return n;
    const int error = SSL_get_error(ssl_, n);
    // The peer's closing alert is the proper end of a TLS stream. A connection cut off without it
    // is reported as an error, -1, not as 0.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    // A TLS read can need the socket writable, and a write can need it readable, so the direction
    // comes from the library and not from the call made.
    want = want_of(error);
    return want == IoWant::Nothing ? -1 : kNothingYet;
  }

  ssize_t receive(char* data, std::size_t size, SteadyTime deadline) override {
    const int want = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    for (;;) {
      const int n = SSL_read(ssl_, data, want);
      if (n > 0) return n;
      const int error = SSL_get_error(ssl_, n);
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      if (!wait_as_asked(error, deadline)) return -1;
    }
  }

  bool send(const char* data, std::size_t size, milliseconds longest_wait) override {
    while (size > 0) {
      const int n = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
      if (n > 0) {
        data += n;
        size -= static_cast<std::size_t>(n);
        continue;
      }
      if (!wait_as_asked(SSL_get_error(ssl_, n), std::chrono::steady_clock::now() + longest_wait)) return false;
    }
    return true;
  }

  bool has_pending() const override { return SSL_pending(ssl_) > 0; }

  void finish_sending() override {
    // Set first so that the destructor does not start a second shutdown. The closing alert must be
    // tried before the base class shuts the sending side, as nothing can be sent after that.
    finished_ = true;
    (void)SSL_shutdown(ssl_);
    Channel::finish_sending();
  }

 private:
  static IoWant want_of(int error) {
    if (error == SSL_ERROR_WANT_READ) return IoWant::Read;
    if (error == SSL_ERROR_WANT_WRITE) return IoWant::Write;
    return IoWant::Nothing;
  }

  // The library wants the socket readable or writable before it goes on.
  bool wait_as_asked(int error, SteadyTime deadline) {
    const IoWant want = want_of(error);
    if (want == IoWant::Nothing) return false;
    return wait_for_socket(fd(), want == IoWant::Read ? POLLIN : POLLOUT, deadline) == WaitOutcome::Ready;
  }

  SSL* ssl_;
  bool finished_ = false;
};

}  // namespace

WaitOutcome wait_for_socket(int fd, short events, SteadyTime deadline, const std::atomic<bool>* stopping) {
  for (;;) {
    if (stopping != nullptr && stopping->load()) return WaitOutcome::Stopped;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return WaitOutcome::TimedOut;
    // Rounded up: 0.4 ms left would otherwise become a poll of 0 ms, and the loop would spin until
    // the deadline.
    milliseconds wait = std::chrono::ceil<milliseconds>(deadline - now);
    // A change of the flag does not wake poll, so a long wait is cut into slices and the flag is
    // read between them.
    if (stopping != nullptr) wait = std::min(wait, kStopCheck);
    pollfd watched{fd, events, 0};
    const int r = ::poll(&watched, 1, static_cast<int>(wait.count()));
    if (r > 0) return WaitOutcome::Ready;  // an error or hang-up shows in the next read or write
    if (r < 0 && errno != EINTR) return WaitOutcome::Failed;
  }
}

Channel::~Channel() { ::close(fd_); }

void Channel::finish_sending() { (void)::shutdown(fd_, SHUT_WR); }

std::unique_ptr<Channel> plain_channel(int fd) { return std::make_unique<PlainChannel>(fd); }

std::unique_ptr<Channel> tls_channel(int fd, SSL_CTX* context) {
  make_non_blocking(fd);
  SSL* ssl = context == nullptr ? nullptr : SSL_new(context);
  if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
    if (ssl != nullptr) SSL_free(ssl);
    ::close(fd);
    return nullptr;
  }
  // With partial writes SSL_write can return once a record is out, which lets send count progress
  // and start a fresh wait. The other mode allows a retried write to come from a different buffer
  // address.
  SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return std::make_unique<TlsChannel>(fd, ssl);
}

}  // namespace tidemarrow::server
