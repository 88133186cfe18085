#pragma once
// The settings of the command service: where it listens, its data folder,
// TLS, the page folder it serves, and the extra host names and origins it
// accepts. Read from the environment first, then from the flags of
// `tidemarrow serve`, so a flag wins over the environment.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "server/connections/connection_limits.hh"

namespace tidemarrow::server {

inline constexpr std::string_view kDataDirEnv = "TIDEMARROW_DATA_DIR";
inline constexpr std::string_view kMaxConnectionsEnv = "TIDEMARROW_MAX_CONNECTIONS";
inline constexpr std::string_view kMaxConnectionsPerAddressEnv = "TIDEMARROW_MAX_CONNECTIONS_PER_ADDRESS";
inline constexpr std::string_view kTrustedProxiesEnv = "TIDEMARROW_TRUSTED_PROXIES";
inline constexpr std::string_view kDbCacheEnv = "TIDEMARROW_DB_CACHE_KIB";
inline constexpr std::string_view kDataFolderName = "com.quenvoral.app";
inline constexpr std::string_view kDefaultHost = "127.0.0.1";
inline constexpr int kDefaultPort = 8080;
// Workers run whole requests only; one client is served by at most half of
// them at once, so the other half stays free for everyone else.
inline constexpr std::size_t kDefaultServiceThreads = 64;
// The database's own default: a team's answers are built from the rows in
// memory, and pages read again come from the system's file cache.
inline constexpr std::size_t kDefaultDbCacheKib = 2048;
inline constexpr std::size_t kMostDbCacheKib = 4 * 1024 * 1024;

struct ServeOptions {
  std::string host{kDefaultHost};
  int port = kDefaultPort;  // 0 picks a free port
  std::string data_dir;
  // Both or neither: HTTPS with this certificate chain and private key (PEM).
  std::string tls_cert;
  std::string tls_key;
  // A built page folder served at "/", when it exists; empty for none.
  std::string page_dir;
  // Host names (or addresses) besides the loopback ones and `host` under
  // which clients may reach the service, e.g. a proxy's public name.
  std::vector<std::string> allowed_hosts;
  // Origins besides the service's own that may call it from a browser,
  // e.g. the desktop window's own scheme origin.
  std::vector<std::string> allowed_origins;
  std::size_t threads = kDefaultServiceThreads;
  // Time and count caps of the connections; two counts can be set with
  // TIDEMARROW_MAX_CONNECTIONS (open in all) and
  // TIDEMARROW_MAX_CONNECTIONS_PER_ADDRESS (part-way through a request,
  // from one address).
  ConnectionLimits limits;
  // Addresses of proxies in front of the service (--trusted-proxy, or
  // TIDEMARROW_TRUSTED_PROXIES with commas): their X-Forwarded-For names
  // the client, whom the sign-in limits and the caps then count, and their
  // own address is not capped as one client.
  std::vector<std::string> trusted_proxies;
  // The most memory, in KiB, the database keeps of its file's pages
  // (TIDEMARROW_DB_CACHE_KIB): part of the service's resident memory.
  std::size_t db_cache_kib = kDefaultDbCacheKib;

  bool uses_tls() const { return !tls_cert.empty(); }
};

// Looks up an environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment.
std::optional<std::string> process_env(std::string_view name);

// The flags, without the program name and the "serve" word:
//   --host H  --port P  --data-dir D  --tls-cert C --tls-key K
//   --page-dir W  --allow-host NAME (repeatable)  --allow-origin ORIGIN (repeatable)
//   --trusted-proxy ADDRESS (repeatable)
// each also as --flag=value. The data folder is the flag, else
// TIDEMARROW_DATA_DIR, else the user's data folder + "/com.quenvoral.app".
// Fails with a one-line message naming the flag or setting.
Result<ServeOptions> parse_serve_options(const std::vector<std::string_view>& args, const EnvLookup& env);

// The user's data folder + "/com.quenvoral.app": $XDG_DATA_HOME, else
// $HOME/.local/share. Empty when neither is set.
std::string default_data_dir(const EnvLookup& env);

// The usage line of the flags, for error messages.
inline constexpr std::string_view kServeUsage =
    "usage: tidemarrow serve [--host H] [--port P] [--data-dir D] [--tls-cert C --tls-key K]\n"
    "                        [--page-dir W] [--allow-host NAME]... [--allow-origin ORIGIN]...\n"
    "                        [--trusted-proxy ADDRESS]...\n";

}  // namespace tidemarrow::server
