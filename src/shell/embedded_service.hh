#pragma once
// The desktop app's own command service: the HTTP service of the command
// core on 127.0.0.1 at a free port, which the page calls unless a remote
// service address is configured. Only the window's own origin may call it
// from a page.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"
#include "app/setup.hh"
#include "server/http_service.hh"

namespace tidemarrow::shell {

inline constexpr const char* kServiceUrlEnv = "TIDEMARROW_SERVICE_URL";

// Starts the service over `core`, which must outlive it. The window's page
// is the service's one client (only its origin may call), so every event of
// its calls goes to `window_events` too: the page listens on the window
// channel.
Result<std::unique_ptr<server::HttpService>> start_embedded_service(AppCore& core,
                                                                    dispatch::EventSink window_events = {});

}  // namespace tidemarrow::shell
