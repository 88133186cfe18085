#pragma once
// What the command service runs on: the dispatcher of the command core, and
// the accounts' answer to "which person does this login act as". The setup
// step builds both; the service owns neither.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatch/context.hh"
#include "app/dispatch/dispatcher.hh"
#include "base/result.hh"
#include "server/session_store.hh"

namespace tidemarrow::server {

struct ServiceBackend {
  // Required. Kept alive by `owner` (or by the caller) while the service runs.
  dispatch::Dispatcher* dispatcher = nullptr;
  // Required.
  PersonOfLogin person_of_login;
  // The zoned clock every call's Context carries.
  dispatch::Clock clock;
  // Told of every event of every signed-in call besides the session's own
  // event streams. Empty: nothing more. Only a service with one page for
  // its client (the desktop's embedded service, whose page is its window)
  // sets it.
  dispatch::EventSink every_event;
  // Whether a command is answered in the dispatcher's own step (is
  // synchronous): such calls take turns at building their answers (see
  // answer_gate.hh). Empty: no call waits for a turn.
  std::function<bool(std::string_view command)> answers_in_step;
  // Run once on a thread of its own as soon as the service listens: readies
  // what the first calls would otherwise wait for (the team's timeline laid
  // out and written). Calls that come meanwhile wait for the lock it holds,
  // as they would for that first call. Empty: nothing.
  std::function<void()> warm_up;
  // Whatever the dispatcher needs alive (registry, states, …), released
  // after the service has stopped.
  std::shared_ptr<void> owner;
};

}  // namespace tidemarrow::server
