#pragma once
// Where and how the Asana client talks, fixed at start-up and handed to
// every job: the API base address, the HTTP settings, the sleeper that
// waits out a rate limit, and the clock. Nothing here is read from the
// environment while a request runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "asana/http_exchange.hh"

namespace tidemarrow::asana {

inline constexpr const char* kAsanaApiBaseEnv = "TIDEMARROW_ASANA_API_BASE";
inline constexpr const char* kDefaultAsanaApiBase = "https://app.asana.com/api/1.0";

// Blocks the calling thread for the given time.
using Sleeper = std::function<void(std::chrono::seconds)>;
// The system time in milliseconds since 1970-01-01 UTC.
using UtcClock = std::function<std::int64_t()>;

struct AsanaConnection {
  std::string api_base = kDefaultAsanaApiBase;  // without a trailing slash
  HttpSettings http;
  Sleeper sleep;     // empty: the thread really sleeps
  UtcClock utc_now;  // empty: the system clock
};

// The API base from TIDEMARROW_ASANA_API_BASE when set and not empty (a
// trailing slash dropped), else Asana's own address.
std::string asana_api_base_from_environment();

void sleep_for(const AsanaConnection& connection, std::chrono::seconds wait);
std::int64_t utc_now_ms(const AsanaConnection& connection);

}  // namespace tidemarrow::asana
