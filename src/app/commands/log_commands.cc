#include "app/commands/log_commands.hh"

#include <string>

#include "app/dispatch/command.hh"
#include "base/error_log.hh"

namespace tidemarrow::commands {

void register_log_commands(dispatch::Registry& registry) {
  // Callable before signing in: the sign-in screen reports its failures
  // too. Each report stays in the error log, so a way in that serves
  // strangers bounds how often each client sends one.
  registry.add(dispatch::command("log_client_error", dispatch::Mode::Sync, dispatch::Right::Anyone,
                                 dispatch::required<std::string>("message"))
                   .limited_per_client()
                   .body([](const dispatch::Context&, std::string message) -> Status {
                     log_error(kUiTag, message);
                     return {};
                   }));
}

}  // namespace tidemarrow::commands
