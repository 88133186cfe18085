#pragma once
// The one way into the commands, shared by the window channel, the command
// service and the command-line runner: a name, the arguments and a Context
// in; the JSON result or the error text out.
//
// Before anything else a call meets its command's need of a session (see
// session_use.hh): refused "Not signed in", or answered null, without being
// queued. Synchronous commands that write run one at a time (each holds the
// dispatcher's lock for its whole run, the claims of its arguments and its
// declared right included: what the right read is still true when the body
// writes); those that only read share the lock with each other, never with a
// writing one, so what they check still holds while they read;
// asynchronous ones check theirs at the start of their run on the worker and
// run on a small worker pool, several at once and beside a synchronous one.
// An exception escaping a command or its check is caught here, logged once
// with the crash tag, and answers the call with an error text; the process
// goes on serving.

#include <cstddef>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>

#include "app/dispatch/arguments.hh"
#include "app/dispatch/context.hh"
#include "app/dispatch/managed_states.hh"
#include "app/dispatch/registry.hh"
#include "app/dispatch/reply.hh"
#include "app/dispatch/worker_pool.hh"
#include "base/fair_shared_mutex.hh"

namespace tidemarrow::dispatch {

inline constexpr std::size_t kDefaultAsyncThreads = 4;

// "Command {name} not found"
std::string command_not_found_text(std::string_view name);
// The answer of a call whose command threw: "Command {name} failed unexpectedly".
std::string command_crashed_text(std::string_view name);

class Dispatcher {
 public:
  using Completion = std::function<void(Reply)>;

  // Both must outlive the dispatcher. The registry is no longer changed.
  Dispatcher(const Registry& registry, const ManagedStates& states,
             std::size_t async_threads = kDefaultAsyncThreads);
  // Waits for the asynchronous calls still queued or running.
  ~Dispatcher() = default;
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  bool knows(std::string_view name) const { return registry_.find(name) != nullptr; }
  // The descriptor of the command of exactly this name, or nullptr.
  const CommandDescriptor* find(std::string_view name) const { return registry_.find(name); }

  // Answers exactly once through `done`: before returning for an unknown
  // name or a synchronous command, later on a worker thread for an
  // asynchronous one.
  void call(std::string_view name, Arguments args, Context ctx, Completion done);
  // The same, answered through a future.
  std::future<Reply> call(std::string_view name, Arguments args, Context ctx);
  // The same, waiting for the answer (never from a worker thread).
  Reply call_and_wait(std::string_view name, Arguments args, Context ctx);

 private:
  Reply run_guarded(const CommandDescriptor& command, const Arguments& args, const Context& ctx) const;

  const Registry& registry_;
  const ManagedStates& states_;
  FairSharedMutex sync_mutex_;
  // Last: destroyed first, so no task outlives the members it uses.
  WorkerPool pool_;
};

}  // namespace tidemarrow::dispatch
