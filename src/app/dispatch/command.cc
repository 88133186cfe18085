/*
 * Builds the error that answers a call when a state parameter's lookup finds nothing.
 */
#include "app/dispatch/command.hh"

namespace tidemarrow::dispatch {

// Takes the command first, though the text names the key first.
Error state_missing_error(std::string_view command, std::string_view key) {
  std::string text = "state not managed for field `";
  text += key;
  text += "` on command `";
  text += command;
  text += "`. You must call `.manage()` before using this command";
  return make_error(std::move(text));
}

}  // namespace tidemarrow::dispatch
