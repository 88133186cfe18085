#pragma once
// What the Asana tests share: a connection to a fake server whose sleeper
// only records the waits, so nothing really waits.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "asana/asana_connection.hh"
#include "fake_asana_server.hh"

namespace tidemarrow::testing {

class RecordedWaits {
 public:
  asana::Sleeper sleeper() {
    return [this](std::chrono::seconds wait) {
      std::lock_guard lock(mutex_);
      waits_.push_back(wait.count());
    };
  }
  std::vector<long long> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<long long> waits_;
};

inline asana::AsanaConnection fake_connection(const FakeAsanaServer& server, RecordedWaits& waits) {
  asana::AsanaConnection connection;
  connection.api_base = server.api_base();
  connection.http.timeout = std::chrono::milliseconds(10000);
  connection.sleep = waits.sleeper();
  return connection;
}

}  // namespace tidemarrow::testing
