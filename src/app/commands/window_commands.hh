#pragma once
// The window-level commands: keep-awake and the four Asana pane commands.
// Their work belongs to the desktop window: the pane commands reach it
// through the call's window host ("No main window" without one), and
// keep-awake through the request the desktop hands to the registration.
// The command service and the command-line runner have neither.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/dispatch/context.hh"
#include "app/dispatch/registry.hh"
#include "app/keep_awake_state.hh"
#include "base/result.hh"

namespace tidemarrow::commands {

inline constexpr std::string_view kNotAWebAddressText = "Not a web address";
inline constexpr std::string_view kOnlyAsanaPagesText = "Only Asana pages open in the panel";
// The host Asana's web application runs on, and the registered domain of
// Asana's hosts: the pane shows the first and anything below the second.
inline constexpr std::string_view kAsanaWebAppHost = "app.asana.com";
inline constexpr std::string_view kAsanaDomain = "asana.com";
// The account sign-in hosts Asana's sign-in pages open windows on.
inline constexpr std::string_view kGoogleSignInHost = "accounts.google.com";
inline constexpr std::string_view kMicrosoftSignInHost = "login.microsoftonline.com";
// The answer of keep-awake where nothing can keep the computer awake.
inline constexpr std::string_view kKeepAwakeUnsupportedText = "Keep-awake is only available in the desktop app";

// Makes one request that keeps the computer from sleeping; destroying the
// handle releases it. An error text when the platform refuses.
using KeepAwakeRequest = std::function<Result<std::unique_ptr<KeepAwakeState::StopHandle>>()>;

// Releases the running request (if any) and, for `on`, makes a new one and
// keeps it in the state. A refused request leaves keep-awake off and
// answers its text; without a request function, turning it on answers
// kKeepAwakeUnsupportedText and turning it off succeeds.
Status switch_keep_awake(KeepAwakeState& state, const KeepAwakeRequest& request, bool on);

// Parses the text as an absolute web address (scheme and host in lower
// case, the host's percent escapes resolved) and admits it only when it is
// https on Asana's web-app host or on a host below Asana's domain. Answers
// the address as the pane is to load it, or kNotAWebAddressText /
// kOnlyAsanaPagesText.
Result<std::string> check_asana_pane_url(std::string_view text);

// Whether a page the pane is asked to show (a new window or a navigation of
// the pane itself) stays inside the app: an https address on Asana's domain
// or below it, on the Google sign-in host, or on the Microsoft sign-in host
// or below it. The host is read as check_asana_pane_url reads it, so
// credentials, escapes and look-alike suffixes cannot pass another host off
// as one of these. Anything else belongs to the system browser.
bool pane_keeps_inside(std::string_view address);

// The pane's place as the page gives it, each size raised to at least 1.
dispatch::PaneBounds pane_bounds(double x, double y, double width, double height);

// set_keep_awake, asana_pane_open, asana_pane_bounds, asana_pane_visible and
// asana_pane_close.
void register_window_commands(dispatch::Registry& registry, KeepAwakeRequest keep_awake);

}  // namespace tidemarrow::commands
