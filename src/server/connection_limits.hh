#pragma once
// How much of the service one client can hold. Each connection is served
// by one worker thread while it is open, so time and count are both capped:
// - a request's head and body must arrive within `request_time`, however
//   slowly they trickle in (a per-read timeout alone lets a client send a
//   byte every few seconds for ever);
// - an idle connection is closed after `idle_time` between requests;
// - one address may hold `per_address` connections, all clients together
//   `total`; connections past either are refused at once.
// Tests set small values; the service takes the defaults, the two counts
// from the settings.

#include <chrono>
#include <cstddef>

namespace tidemarrow::server {

struct ConnectionLimits {
  std::chrono::milliseconds request_time{10'000};
  std::chrono::milliseconds idle_time{5'000};
  // How long one wait for the client to take more of the reply may last.
  std::chrono::milliseconds write_wait{10'000};
  std::size_t total = 512;
  std::size_t per_address = 32;
  std::size_t requests_per_connection = 100;
  std::size_t head_bytes = 64 * 1024;
};

}  // namespace tidemarrow::server
