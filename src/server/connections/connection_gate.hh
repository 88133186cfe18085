#pragma once
// Counts the open connections, in total and per client address, and admits
// a new one only while both counts are under their caps. A pass holds the
// connection's place until it is destroyed.
//
//   std::optional<ConnectionGate::Pass> pass = gate.admit("192.0.2.7");
//   if (!pass) ... refuse ...

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tidemarrow::server {

class ConnectionGate {
 public:
  ConnectionGate(std::size_t total, std::size_t per_address) : total_cap_(total), per_address_cap_(per_address) {}
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  class Pass {
   public:
    Pass(Pass&& other) noexcept : gate_(other.gate_), address_(std::move(other.address_)) { other.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;
    ~Pass() {
      if (gate_ != nullptr) gate_->release(address_);
    }

   private:
    friend class ConnectionGate;
    Pass(ConnectionGate* gate, std::string address) : gate_(gate), address_(std::move(address)) {}
    ConnectionGate* gate_;
    std::string address_;
  };

  // The gate must outlive every pass it gives.
  std::optional<Pass> admit(const std::string& address);

  std::size_t open() const;
  std::size_t open_from(const std::string& address) const;

 private:
  void release(const std::string& address);

  const std::size_t total_cap_;
  const std::size_t per_address_cap_;
  mutable std::mutex mutex_;
  std::size_t total_ = 0;
  std::map<std::string, std::size_t> per_address_;
};

}  // namespace tidemarrow::server
