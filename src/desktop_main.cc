// The window program: the desktop app, started by `tidemarrow` when there is
// a display (the same arguments, so argv[0] names `tidemarrow`). It holds
// GTK and WebKitGTK, which the command service and `invoke` never load.
#include <cstdio>

#include "shell/desktop_app.hh"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fputs("usage: tidemarrow-desktop (the desktop app; `tidemarrow` starts it)\n", stderr);
    return 2;
  }
  return tidemarrow::run_desktop(argc, argv);
}
