#pragma once
// One HTTP exchange over libcurl, with the rules every Asana request keeps:
// a time limit for the whole exchange, redirects followed here (at most 5,
// https only, or http to this computer), the Authorization header never
// carried to a redirect's target, a cap on the body read, and no proxy
// unless the user's environment names one. Paths go out as written.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"

namespace tidemarrow::asana {

// The most of an answer's body that is ever read.
inline constexpr std::size_t kBodyCap = 64u * 1024u * 1024u;
inline constexpr int kMaxRedirects = 5;

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  // Reading stops once the body holds this many bytes.
  std::size_t body_limit = kBodyCap;
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // of the final answer, in order
  std::string body;
  // The body reached the limit and the rest was not read.
  bool body_at_limit = false;
  // The answer came from where a redirect pointed, not from the address
  // asked.
  bool redirected = false;

  // The first header of this name (letter case ignored).
  const std::string* header(std::string_view name) const;
};

struct HttpSettings {
  // The time limit of one exchange, redirects and body included.
  std::chrono::milliseconds timeout{30000};
  // A certificate file to trust in place of the system's roots (a test
  // server's own certificate); nothing: the system's public roots.
  std::optional<std::string> extra_ca_file;
};

// Whether `url` may be fetched: https, or http to a loopback host.
bool is_allowed_address(std::string_view url);

// One client with its connection pool; not shared between threads.
class HttpAgent {
 public:
  explicit HttpAgent(HttpSettings settings);
  ~HttpAgent();
  HttpAgent(HttpAgent&&) noexcept;
  HttpAgent& operator=(HttpAgent&&) noexcept;

  // The answer, or the transport's description of why none came.
  Result<HttpResponse> send(const HttpRequest& request);

 private:
  struct Handle;
  HttpSettings settings_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace tidemarrow::asana
