// The tidemarrow executable: the command service, one command run from a
// script, or (handed over to the window program beside it) the desktop app.
// It links no window library, so the first two start light.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/desktop_program.hh"
#include "app/invoke_mode.hh"
#include "server/serve/core_backend.hh"
#include "server/serve/serve_command.hh"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  tidemarrow                      the desktop app\n"
    "  tidemarrow serve [--host H] [--port P] [--data-dir D] [--tls-cert C --tls-key K] [--page-dir W]\n"
    "                                  the team's command service\n"
    "  tidemarrow invoke NAME [JSON]   run one command and print its result\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "invoke") == 0) return tidemarrow::run_invoke(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "serve") == 0) {
    return tidemarrow::server::run_serve(argc, argv, &tidemarrow::server::standalone_backend);
  }
  if (argc > 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display && *display) || (wayland && *wayland)) {
    const tidemarrow::Error failed = tidemarrow::exec_desktop_program(argv);
    std::fprintf(stderr, "tidemarrow: %s\n", failed.text.c_str());
    return 1;
  }
  // No display to open a window on: answer as the command service instead,
  // which prints the address to open in a browser.
  std::fputs("tidemarrow: no display; starting the command service\n", stderr);
  char serve_word[] = "serve";
  char* serve_argv[] = {argv[0], serve_word, nullptr};
  return tidemarrow::server::run_serve(2, serve_argv, &tidemarrow::server::standalone_backend);
}
