/*
 * Takes JSON messages from the page, routes each to the listener table kept here, to the shell or
 * to the dispatcher, and answers by running a small script in the page. on_message() checks the
 * page's address first, then the text, then, for shell commands, the permission list, before a
 * command runs. Answers may come from other threads, so deliver() carries them to the main thread
 * with only a weak reference to Core. There Core's page count and view pointer decide whether an
 * answer still has a page to go to.
 */
#include "shell/window_channel.hh"

#include <webkit2/webkit2.h>

#include <cmath>

#include "base/json/bounded_parse.hh"
#include "shell/main_thread.hh"
#include "shell/permissions.hh"
#include "shell/uri_scheme.hh"

namespace tidemarrow::shell {
namespace {

// Integers a page's number holds exactly.
constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;

// Runs as a function body with id, ok and payload as its arguments. The payload is parsed only
// when ok is 1, since an error travels as plain text that JSON.parse would throw on.
constexpr const char* kReplyScript =
    "const reply = window.__tidemarrowReply;\n"
    "if (typeof reply === 'function') reply(id, ok === 1, ok === 1 ? JSON.parse(payload) : payload);";
constexpr const char* kEventScript =
    "const deliver = window.__tidemarrowEvent;\n"
    "if (typeof deliver === 'function') deliver(event, JSON.parse(payload));";

// A missing key, a value of another type and arguments that are no object all give the empty
// string, so the caller needs a single test.
std::string json_string(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::int64_t> channel_message_id(const nlohmann::json& message) {
  if (!message.is_object()) return std::nullopt;
  auto it = message.find("id");
  if (it == message.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  if (it->is_number_integer()) {
    // The clamp comes before the cast: 18446744073709551615 would otherwise turn into -1 and pass
    // as an id. Cut to 2^53, it fails the range check below.
    const std::int64_t id = it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                           it->get<std::uint64_t>(), kMaxSafeInteger + 1))
                                                     : it->get<std::int64_t>();
    if (id < -kMaxSafeInteger || id > kMaxSafeInteger) return std::nullopt;
    return id;
  }
  // A whole number in floating form counts: 5.0 is id 5, while 5.5 is refused. The range is tested
  // before the cast, because casting a double such as 1e300 to a 64-bit integer is undefined.
  if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > static_cast<double>(kMaxSafeInteger)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(value);
}

Result<ChannelMessage> parse_channel_message(const nlohmann::json& message) {
  const std::optional<std::int64_t> id = channel_message_id(message);
  if (!id) return make_error(std::string(kBadMessageText));
  auto name = message.find("name");
  if (name == message.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return make_error(std::string(kBadMessageText));
  }
  ChannelMessage out;
  out.id = *id;
  out.name = name->get<std::string>();
  // Null arguments count as absent and leave the default empty object. An array or a string is
  // passed on as it is.
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) out.args = *args;
  return out;
}

ChannelText read_channel_text(std::string_view text) {
  // The envelope is one level around the arguments: they get the room a
  // request body gets over the service.
  json::BoundedJson parsed = json::parse_bounded_json(text, json::kNestingLimit + 1);
  ChannelText out;
  // The id is read before the fault is looked at, so that a refusal can still be addressed to the
  // message it belongs to.
  out.id = channel_message_id(parsed.value);
  if (!out.id) return out;
  if (parsed.fault == json::JsonFault::TooDeep) {
    out.call = make_error(std::string(kTooDeepMessageText));
  } else {
    out.call = parse_channel_message(parsed.value);
  }
  return out;
}

struct WindowChannel::Core {
  WebKitWebView* view = nullptr;  // a weak pointer: cleared when the view goes
  // Counts page loads: an answer to a message of an earlier page is dropped,
  // since the new page numbers its messages from 1 again.
  std::uint64_t page_generation = 0;

  void call_page(const char* body, GVariant* arguments) {
    if (view == nullptr) {
      // A freshly built variant is floating and has no owner; sinking the reference and dropping
      // it frees the variant when there is no view to take it.
      g_variant_unref(g_variant_ref_sink(arguments));
      return;
    }
    // With no world name given, the script runs in the page's own world, where it sees the
    // functions the page put on window. No callback is passed, so the script's result is not read.
    webkit_web_view_call_async_javascript_function(view, body, -1, arguments, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
  }
};

namespace {

void deliver(const std::weak_ptr<WindowChannel::Core>& weak, std::uint64_t generation, std::int64_t id,
             dispatch::Reply reply) {
  // Taken before the next line moves the reply's value out.
  const bool ok = reply.ok();
  std::string payload = ok ? std::move(reply).value().text : std::string(reply.error_text());
  run_on_main_thread([weak, generation, id, ok, payload = std::move(payload)] {
    std::shared_ptr<WindowChannel::Core> core = weak.lock();
    // Tested on the main thread, where page loads change the count. A call made at count 3 is
    // dropped if a reload has raised it to 4; otherwise the old answer could settle a new message
    // with the same id.
    if (!core || core->page_generation != generation) return;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // Exact as a double, since channel_message_id() lets no id beyond 2^53 - 1 through.
    g_variant_builder_add(&builder, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
    // Booleans do not cross into a page function's arguments: 1 or 0.
    g_variant_builder_add(&builder, "{sv}", "ok", g_variant_new_double(ok ? 1 : 0));
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    core->call_page(kReplyScript, g_variant_builder_end(&builder));
  });
}

}  // namespace

WindowChannel::WindowChannel(WebKitWebView* view, WindowChannelOptions options)
    : core_(std::make_shared<Core>()), options_(std::move(options)) {
  core_->view = view;
  // GObject sets this pointer to null when the view goes. It needs an address that stays put,
  // which Core has on the heap.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&core_->view));
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(manager, kChannelName);
  // The signal's detail spells out the value of kChannelName; the two must change together, or
  // messages no longer reach the callback.
  message_signal_ = SignalConnection(
      manager, g_signal_connect(manager, "script-message-received::tidemarrow",
                                G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                                  JSCValue* value = webkit_javascript_result_get_js_value(result);
                                  g_autofree char* json = jsc_value_to_json(value, 0);
                                  // A value with no JSON form, such as undefined, gives null and
                                  // is dropped.
                                  if (json != nullptr) static_cast<WindowChannel*>(self)->on_message(json);
                                }),
                                this));
  load_signal_ = SignalConnection(
      view, g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                               // One load reports several states. Acting on the later ones too
                               // would forget listeners the new page has already added and drop
                               // answers it is waiting for.
                               if (event != WEBKIT_LOAD_STARTED) return;
                               auto* channel = static_cast<WindowChannel*>(self);
                               // next_listener_ is not reset, so an id from an earlier page is not
                               // given out again.
                               channel->listeners_.clear();
                               ++channel->core_->page_generation;
                             }),
                             this));
}

WindowChannel::~WindowChannel() {
  // Both callbacks hold a plain pointer to this channel, so they are cut off before anything else
  // is taken down.
  message_signal_.disconnect();
  load_signal_.disconnect();
  if (core_->view != nullptr) {
    webkit_user_content_manager_unregister_script_message_handler(
        webkit_web_view_get_user_content_manager(core_->view), kChannelName);
    // GObject would otherwise write through this address when the view goes, perhaps after Core
    // has been freed.
    g_object_remove_weak_pointer(G_OBJECT(core_->view), reinterpret_cast<gpointer*>(&core_->view));
    core_->view = nullptr;
  }
}

bool WindowChannel::has_listener(std::string_view event) const {
  auto it = listeners_.find(event);
  // Unlistening leaves an empty set in the map, so finding the event is not enough.
  return it != listeners_.end() && !it->second.empty();
}

// Calls WebKit directly, without the hop deliver() makes, so it belongs on the main thread. The
// payload must be valid JSON, because the page's script parses it.
void WindowChannel::emit(std::string_view event, const std::string& payload_json) {
  if (!has_listener(event)) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(std::string(event).c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  core_->call_page(kEventScript, g_variant_builder_end(&builder));
}

void WindowChannel::on_message(const std::string& json_text) {
  // Only the app's own page may call; anything else gets no answer at all.
  if (core_->view == nullptr) return;
  const char* page = webkit_web_view_get_uri(core_->view);
  if (page == nullptr || !app_path_of(page)) return;

  ChannelText text = read_channel_text(json_text);
  const std::optional<std::int64_t> id = text.id;
  if (!id) return;
  // Noted before the command runs, so that a reload in the meantime makes its answer stale.
  const std::uint64_t generation = core_->page_generation;
  Result<ChannelMessage> parsed = std::move(text.call);
  if (!parsed.ok()) {
    deliver(core_, generation, *id, std::move(parsed).error());
    return;
  }
  ChannelMessage call = std::move(parsed).value();
  std::weak_ptr<Core> weak = core_;
  // Captures the weak Core and no pointer to the channel, so a late answer can still be made after
  // the channel is destroyed.
  auto done = [weak, generation, id = call.id](dispatch::Reply reply) { deliver(weak, generation, id, std::move(reply)); };

  if (is_shell_command(call.name)) {
    // Comes before the event branch, so listen and unlisten need permission as well.
    if (Status allowed = check_shell_permission(call.name, call.args); !allowed.ok()) {
      done(std::move(allowed).error());
      return;
    }
    if (call.name == "plugin:event|listen" || call.name == "plugin:event|unlisten") {
      answer_event_command(call);
      return;
    }
    if (options_.shell == nullptr) {
      done(make_error(call.name + std::string(kNotAvailableSuffix)));
      return;
    }
    options_.shell->run_shell_command(call.name, call.args, std::move(done));
    return;
  }
  // Without a dispatcher, a name gets the not-found text for commands.
  if (options_.dispatcher == nullptr) {
    done(make_error(dispatch::command_not_found_text(call.name)));
    return;
  }
  // Built anew for each call, so it reflects the state at that moment; with no context function a
  // default one is used.
  dispatch::Context context = options_.context ? options_.context() : dispatch::Context{};
  options_.dispatcher->call(call.name, dispatch::Arguments::from_json(std::move(call.args)), std::move(context),
                            std::move(done));
}

void WindowChannel::answer_event_command(const ChannelMessage& message) {
  const std::string event = json_string(message.args, "event");
  dispatch::Reply reply = make_error(std::string(kBadMessageText));
  if (event.empty()) {
    reply = make_error(message.name + ": the event's name is missing");
  } else if (message.name == "plugin:event|listen") {
    // Each listen gets its own id, even for the same event: two calls may give 1 and 2, and
    // removing 1 leaves 2 listening.
    const std::int64_t listener = next_listener_++;
    listeners_[event].insert(listener);
    reply = dispatch::JsonText{std::to_string(listener)};
  } else {
    // The arguments are known to be an object here, since json_string() gives an empty event for
    // anything else. An unknown event or id removes nothing and is still answered with null.
    auto id = message.args.find("eventId");
    if (auto it = listeners_.find(event); it != listeners_.end() && id != message.args.end() && id->is_number_integer()) {
      it->second.erase(id->get<std::int64_t>());
    }
    reply = dispatch::JsonText{"null"};
  }
  deliver(core_, core_->page_generation, message.id, std::move(reply));
}

}  // namespace tidemarrow::shell
