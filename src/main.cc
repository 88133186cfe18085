// The tidemarrow executable: the desktop app, the command service, or one
// command run from a script.
#include <cstdio>
#include <cstring>

#include "lib/invoke_mode.hh"
#include "server/core_backend.hh"
#include "server/serve_command.hh"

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
  std::fputs(kUsage, stderr);
  if (argc > 1) return 2;
  std::fputs("tidemarrow: the desktop window is not part of this build yet; use `tidemarrow serve`\n", stderr);
  return 2;
}
