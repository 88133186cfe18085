#pragma once
// One TCP connection from a chosen loopback address, written and read by
// hand, for requests no well-behaved client library sends.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidemarrow::server::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A generous bound for anything the service should do "at once".
inline constexpr auto kPatience = 20s;

struct RawReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  nlohmann::json body;

  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class RawConnection {
 public:
  RawConnection(int port, const char* source = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // True once the service has closed its end (every byte before that read
  // and dropped); false when it is still open after `wait`. A wait of zero
  // looks only at what has arrived already.
  bool closed_by_service(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    const int poll_ms = wait.count() == 0 ? 0 : 50;
    char scratch[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const bool readable = ::poll(&p, 1, poll_ms) > 0;
      if (readable) {
        const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
        if (n <= 0) return true;
      }
      // Without a wait, read on while bytes before the end are there.
      if (wait.count() == 0 ? !readable : Clock::now() >= until) return false;
    }
  }

  // The next `count` replies, as far as they come within the patience.
  std::vector<RawReply> replies(std::size_t count) {
    std::vector<RawReply> out;
    const auto until = Clock::now() + kPatience;
    while (out.size() < count && Clock::now() < until) {
      if (std::optional<RawReply> reply = take_reply()) {
        out.push_back(std::move(*reply));
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char chunk[16 * 1024];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
    while (out.size() < count) {
      std::optional<RawReply> reply = take_reply();
      if (!reply) break;
      out.push_back(std::move(*reply));
    }
    return out;
  }

  int fd() const { return fd_; }

 private:
  std::optional<RawReply> take_reply() {
    const std::size_t head_end = pending_.find("\r\n\r\n");
    if (head_end == std::string::npos) return std::nullopt;
    RawReply reply;
    reply.status = std::stoi(pending_.substr(9, 3));
    std::size_t at = pending_.find("\r\n") + 2;
    while (at < head_end) {
      const std::size_t end = pending_.find("\r\n", at);
      const std::string line = pending_.substr(at, end - at);
      const std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      at = end + 2;
    }
    const std::size_t length = std::stoul(reply.headers["content-length"]);
    if (pending_.size() < head_end + 4 + length) return std::nullopt;
    reply.body = nlohmann::json::parse(pending_.substr(head_end + 4, length), nullptr, false);
    pending_.erase(0, head_end + 4 + length);
    return reply;
  }

  int fd_ = -1;
  std::string pending_;
};

}  // namespace tidemarrow::server::testing
