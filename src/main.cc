// The tidemarrow executable: the desktop app, the command service, or one
// command run from a script.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  tidemarrow                      the desktop app\n"
    "  tidemarrow serve [--host H] [--port P] [--data-dir D] [--tls-cert C --tls-key K]\n"
    "                                  the team's command service\n"
    "  tidemarrow invoke NAME [JSON]   run one command and print its result\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The modes arrive with the command core; until then say what exists.
  std::fputs(kUsage, argc > 1 ? stderr : stdout);
  std::fputs("tidemarrow: this build has no modes yet: the command core is not built\n", stderr);
  return argc > 1 ? 2 : 0;
}
