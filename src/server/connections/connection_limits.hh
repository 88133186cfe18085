#pragma once
// How much of the service one client can hold. A connection holds one of
// the service's workers only while a whole request of it is being served:
// heads and bodies are read, and idle connections kept, by one thread that
// waits on all of them. So what is capped is what costs:
// - a request's head and body must arrive within `request_time`, however
//   slowly they trickle in (a per-read timeout alone lets a client send a
//   byte every few seconds for ever);
// - an idle connection is closed after `idle_time` between requests;
// - all clients together may keep `total` connections open; when they are
//   all taken, the idle one of the address holding the most gives way to a
//   new one, and only when none is idle is a new one refused;
// - connections part-way through a request (or the TLS handshake) are
//   capped apart, at `incomplete_total` (at most half of `total`) and at
//   `per_address` from one address, since each holds its partial request
//   in memory; past either the slowest give way (answered 503): the
//   oldest of the address, or of the address holding the most, that have
//   been part-way for a while (a normal request is, for a moment);
// - one client is served at most half the workers at once; its other
//   complete requests wait their turn (`worker_queue.hh`).
// Tests set small values; the service takes the defaults, the two counts
// from the settings.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace tidemarrow::server {

inline constexpr int kStatusServiceUnavailable = 503;
inline constexpr std::string_view kTooManyConnectionsText = "Too many connections";

struct ConnectionLimits {
  std::chrono::milliseconds request_time{10'000};
  std::chrono::milliseconds idle_time{5'000};
  // How long one wait for the client to take more of the reply may last.
  std::chrono::milliseconds write_wait{10'000};
  std::size_t total = 512;
  std::size_t incomplete_total = 128;
  std::size_t per_address = 32;
  std::size_t requests_per_connection = 100;
  std::size_t head_bytes = 64 * 1024;

  std::size_t incomplete_cap() const { return std::max<std::size_t>(1, std::min(incomplete_total, total / 2)); }
};

}  // namespace tidemarrow::server
