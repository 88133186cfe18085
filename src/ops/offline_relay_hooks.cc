/*
 * Keeps one process-wide set of hooks behind a mutex: installing replaces the whole set, and
 * reading hands out a copy, so hooks run without this lock.
 */
#include "ops/offline_relay_hooks.hh"

#include <mutex>
#include <utility>

namespace tidemarrow::db {
namespace {

struct HookCell {
  std::mutex mu;
  OfflineRelayHooks hooks;
};

HookCell& cell() {
  static HookCell c;
  return c;
}

}  // namespace

void install_offline_relay_hooks(OfflineRelayHooks hooks) {
  std::lock_guard lock(cell().mu);
  cell().hooks = std::move(hooks);
}

OfflineRelayHooks installed_offline_relay_hooks() {
  std::lock_guard lock(cell().mu);
  return cell().hooks;
}

}  // namespace tidemarrow::db
