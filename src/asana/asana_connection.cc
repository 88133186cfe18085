/*
 * Supplies the API base, the wait and the clock, each with a built-in default.
 */
#include "asana/asana_connection.hh"

#include <cstdlib>
#include <thread>

namespace tidemarrow::asana {

std::string asana_api_base_from_environment() {
  const char* value = std::getenv(kAsanaApiBaseEnv);
  if (value == nullptr || *value == '\0') return kDefaultAsanaApiBase;
  // Paths are appended with their own leading slash, so every trailing one is cut here.
  std::string base(value);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

void sleep_for(const AsanaConnection& connection, std::chrono::seconds wait) {
  // A supplied sleeper is called even for a zero wait; the real thread sleeps only for positive
  // ones.
  if (connection.sleep) {
    connection.sleep(wait);
  } else if (wait.count() > 0) {
    std::this_thread::sleep_for(wait);
  }
}

std::int64_t utc_now_ms(const AsanaConnection& connection) {
  if (connection.utc_now) return connection.utc_now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace tidemarrow::asana
