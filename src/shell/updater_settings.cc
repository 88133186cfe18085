// The only file that sees the update settings of the build, so that changing
// them rebuilds nothing else.
#include "shell/updater.hh"

#ifndef TIDEMARROW_UPDATE_SERVER
#define TIDEMARROW_UPDATE_SERVER ""
#endif
#ifndef TIDEMARROW_UPDATE_PUBKEY
#define TIDEMARROW_UPDATE_PUBKEY ""
#endif

namespace tidemarrow::shell {

UpdaterSettings build_updater_settings() { return UpdaterSettings{TIDEMARROW_UPDATE_SERVER, TIDEMARROW_UPDATE_PUBKEY}; }

}  // namespace tidemarrow::shell
