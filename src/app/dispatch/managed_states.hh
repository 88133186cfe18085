#pragma once
// The managed states (the database, the accounts, the Asana token file,
// keep-awake), registered once by the setup step and found by type when a
// command names one among its parameters.

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>

namespace tidemarrow::dispatch {

class ManagedStates {
 public:
  // Registers the state of type T. A type already managed keeps its first
  // state; the call then answers false.
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::unique_lock lock(mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(state))).second;
  }

  // The state of type T, or nullptr when none is managed. A state lives as
  // long as this registry.
  template <class T>
  T* find() const {
    std::shared_lock lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace tidemarrow::dispatch
