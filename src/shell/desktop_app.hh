#pragma once
// `tidemarrow` without a mode: the desktop app. One copy per user (a second
// launch brings the running window back); the window "main" opens first,
// then the setup step runs on the main thread, then the embedded command
// service starts (unless TIDEMARROW_SERVICE_URL names a remote one) and the
// page loads with that address. Returns the exit status once the window has
// closed; a setup failure prints "Failed to setup app: …" and returns 1. A
// restart asked by the page starts the program anew in place of returning.

namespace tidemarrow::shell {

int run_desktop(int argc, char** argv);

}  // namespace tidemarrow::shell

namespace tidemarrow {
using shell::run_desktop;
}  // namespace tidemarrow
