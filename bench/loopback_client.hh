#pragma once
// A bare HTTP/1.1 client for the service benchmarks: one kept-alive
// connection on loopback, each reply's body read in large reads into a
// buffer kept from call to call, as a browser reads a large reply. The
// library's own client reads 4 KiB at a time into a new string per reply;
// on a reply of megabytes its own reading and growing then weighs more than
// the service's work, and hides what the service costs.
//
//   bench::LoopbackClient client(port);
//   auto reply = client.post("/api/invoke/get_timeline", {{"Authorization", "Bearer …"}}, "{}");
//   reply->status, reply->body (valid until the next call)
//
// Only what the service sends is understood: a status line, headers and a
// body of a Content-Length.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hh"

namespace tidemarrow::bench {

class LoopbackClient {
 public:
  struct Reply {
    int status = 0;
    std::string content_encoding;
    std::string_view body;
  };
  using Headers = std::vector<std::pair<std::string, std::string>>;

  explicit LoopbackClient(int port) : port_(port) {}
  ~LoopbackClient() { disconnect(); }
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  // nullopt when the call failed; a connection the service closed is
  // opened again once.
  std::optional<Reply> post(std::string_view path, const Headers& headers, std::string_view body) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0 && !connect_once()) return std::nullopt;
      std::optional<Reply> reply = exchange(path, headers, body);
      if (reply) return reply;
      disconnect();
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kReadSize = 256 * 1024;

  bool connect_once() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    const int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      disconnect();
      return false;
    }
    return true;
  }

  void disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool send_all(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads more into `buffer_` at `filled_`; false at the end or a failure.
  bool receive_more() {
    if (buffer_.size() < filled_ + kReadSize) buffer_.resize(filled_ + kReadSize);
    const ssize_t n = ::recv(fd_, buffer_.data() + filled_, kReadSize, 0);
    if (n <= 0) return false;
    filled_ += static_cast<std::size_t>(n);
    return true;
  }

  std::optional<Reply> exchange(std::string_view path, const Headers& headers, std::string_view body) {
    std::string request = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    request += "\r\n";
    request += body;
    if (!send_all(request)) return std::nullopt;

    filled_ = 0;
    std::size_t head_end = std::string::npos;
    while (head_end == std::string::npos) {
      if (!receive_more()) return std::nullopt;
      head_end = std::string_view(buffer_.data(), filled_).find("\r\n\r\n");
    }
    const std::string_view head(buffer_.data(), head_end);
    Reply reply;
    if (!head.starts_with("HTTP/1.1 ") || head.size() < 12) return std::nullopt;
    reply.status = std::atoi(std::string(head.substr(9, 3)).c_str());
    std::optional<std::size_t> length;
    bool closes = false;
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;) {
      const std::size_t next = head.find("\r\n", at + 2);
      const std::string_view line = head.substr(at + 2, next == std::string_view::npos ? std::string_view::npos : next - at - 2);
      at = next;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = line.substr(0, colon);
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (equal_ignoring_ascii_case(name, "Content-Length")) length = std::strtoull(std::string(value).c_str(), nullptr, 10);
      if (equal_ignoring_ascii_case(name, "Content-Encoding")) reply.content_encoding = std::string(value);
      if (equal_ignoring_ascii_case(name, "Connection") && equal_ignoring_ascii_case(value, "close")) closes = true;
    }
    if (!length) return std::nullopt;
    const std::size_t body_start = head_end + 4;
    if (buffer_.size() < body_start + *length) buffer_.resize(body_start + *length);
    while (filled_ < body_start + *length) {
      const ssize_t n = ::recv(fd_, buffer_.data() + filled_, body_start + *length - filled_, 0);
      if (n <= 0) return std::nullopt;
      filled_ += static_cast<std::size_t>(n);
    }
    reply.body = std::string_view(buffer_.data() + body_start, *length);
    // The body stays in the buffer; the next call opens a new connection.
    if (closes) disconnect();
    return reply;
  }

  int port_;
  int fd_ = -1;
  std::string buffer_;
  std::size_t filled_ = 0;
};

}  // namespace tidemarrow::bench
