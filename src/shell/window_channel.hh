#pragma once
// The page's window channel: a WebKit script-message handler named
// "tidemarrow". The page posts {id, name, args}; each message is answered
// once by calling window.__tidemarrowReply(id, ok, payload) in the page:
// ok true with the command's JSON result, ok false with the error text.
//
// Only the app's own page is answered (the view's main frame must show the
// app origin; the page's policy lets it hold no frames). Shell commands
// ("plugin:…") pass the permission list and then go to the shell; every
// other name goes to the command dispatcher, acting as the signed-in person.
// Events: "plugin:event|listen" with {event} answers a listener id, and
// "plugin:event|unlisten" with {event, eventId} answers null. While an event
// has a listener, emit() reaches the page once as
// window.__tidemarrowEvent(event, payload); the page hands it to each of its
// handlers. A page load forgets every listener.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch/context.hh"
#include "app/dispatch/dispatcher.hh"
#include "app/dispatch/reply.hh"
#include "base/result.hh"
#include "shell/gobject_holders.hh"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tidemarrow::shell {

inline constexpr const char* kChannelName = "tidemarrow";
inline constexpr std::string_view kBadMessageText = "The window channel's message is not {id, name, args}";
inline constexpr std::string_view kNotAvailableSuffix = " is not available in this app";
inline constexpr std::string_view kTooDeepMessageText = "The window channel's message is nested too deeply";

struct ChannelMessage {
  std::int64_t id = 0;
  std::string name;
  nlohmann::json args = nlohmann::json::object();
};

// The message's id, when it has a usable one (an integer the page's number
// type holds exactly); without one the message cannot be answered.
std::optional<std::int64_t> channel_message_id(const nlohmann::json& message);
// The whole message; absent arguments are an empty object.
Result<ChannelMessage> parse_channel_message(const nlohmann::json& message);

// A message's text as the channel reads it: the id to answer it with (none:
// it cannot be answered and is dropped) and the call, or why it is refused.
// Nesting is limited before any tree is built.
struct ChannelText {
  std::optional<std::int64_t> id;
  Result<ChannelMessage> call = make_error(std::string(kBadMessageText));
};
ChannelText read_channel_text(std::string_view text);

// The shell's own commands, after the permission list let them through.
// Called on the main thread; `done` may be called from any thread, once.
class ShellCommandHandler {
 public:
  using Done = std::function<void(dispatch::Reply)>;
  virtual ~ShellCommandHandler() = default;
  virtual void run_shell_command(const std::string& name, const nlohmann::json& args, Done done) = 0;
};

struct WindowChannelOptions {
  dispatch::Dispatcher* dispatcher = nullptr;             // not owned
  std::function<dispatch::Context()> context;            // for each call of a program command
  ShellCommandHandler* shell = nullptr;                  // not owned
};

class WindowChannel {
 public:
  // Registers the handler on the view's content manager. Both outlive the
  // channel or are kept alive by it.
  WindowChannel(WebKitWebView* view, WindowChannelOptions options);
  ~WindowChannel();
  WindowChannel(const WindowChannel&) = delete;
  WindowChannel& operator=(const WindowChannel&) = delete;

  // Whether the page listens to the event (a reload forgets its listeners).
  bool has_listener(std::string_view event) const;
  // Sends the event to the page when it listens to it.
  void emit(std::string_view event, const std::string& payload_json);

  // The part that answers may outlive the channel (replies from worker
  // threads arrive later); it knows whether the view still exists.
  struct Core;

 private:
  void on_message(const std::string& json_text);
  void answer_event_command(const ChannelMessage& message);

  std::shared_ptr<Core> core_;
  WindowChannelOptions options_;
  std::map<std::string, std::set<std::int64_t>, std::less<>> listeners_;
  std::int64_t next_listener_ = 1;
  SignalConnection message_signal_;
  SignalConnection load_signal_;
};

}  // namespace tidemarrow::shell
