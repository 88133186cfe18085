/*
 * Keeps the total and the per-address counts in step under one mutex: admit raises both, and the
 * destruction of the pass it returned lowers both through release. An address has an entry only
 * while it has open connections, so the map does not grow with every address seen.
 */
#include "server/connections/connection_gate.hh"

namespace tidemarrow::server {

std::optional<ConnectionGate::Pass> ConnectionGate::admit(const std::string& address) {
  std::lock_guard lock(mutex_);
  if (total_ >= total_cap_) return std::nullopt;
  std::size_t& from_address = per_address_[address];
  if (from_address >= per_address_cap_) {
    // The lookup above has just created this entry, which happens with a cap of 0; no pass would
    // ever remove it.
    if (from_address == 0) per_address_.erase(address);
    return std::nullopt;
  }
  ++from_address;
  ++total_;
  return Pass(this, address);
}

void ConnectionGate::release(const std::string& address) {
  std::lock_guard lock(mutex_);
  --total_;
  const auto it = per_address_.find(address);
  if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
}

std::size_t ConnectionGate::open() const {
  std::lock_guard lock(mutex_);
  return total_;
}

std::size_t ConnectionGate::open_from(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto it = per_address_.find(address);
  return it == per_address_.end() ? 0 : it->second;
}

}  // namespace tidemarrow::server
