/*
 * Turns the words after `serve` and the environment into one checked ServeOptions. The words are
 * walked once, and only then is the environment asked for what the flags left open; the three
 * counts come from the environment alone. Every lookup in the parser goes through the `env`
 * function it is given, so a caller can supply other values than the process's. The first bad flag
 * or setting ends the parse with its message.
 */
#include "server/serve/serve_options.hh"

#include <charconv>
#include <cstdlib>

#include "server/connections/client_address.hh"

namespace tidemarrow::server {
namespace {

Error flag_error(std::string_view flag, std::string_view what) {
  std::string text(flag);
  text += ' ';
  text += what;
  return make_error(std::move(text));
}

Result<int> parse_port(std::string_view text) {
  int port = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character it cannot use and reports no error for that, so "80a"
  // is caught only by comparing `end`. A number too large for int sets `ec`, and "-1" parses but
  // fails the range.
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return flag_error("--port", "needs a number from 0 to 65535");
  }
  return port;
}

// A count setting from the environment: a whole number of at least 1.
Status read_count_setting(const EnvLookup& env, std::string_view name, std::size_t& out) {
  const std::optional<std::string> text = env(name);
  // An empty variable counts as unset; `out` then keeps the default it came with.
  if (!text || text->empty()) return {};
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The unsigned parse takes no minus sign, so "-5" fails here along with "0", "5x" and numbers
  // that overflow.
  if (ec != std::errc() || end != text->data() + text->size() || value == 0) {
    return make_error(std::string(name) + " needs a whole number of at least 1");
  }
  out = value;
  return {};
}

// An address of a trusted proxy, as given.
Result<std::string> proxy_address(std::string_view text, std::string_view setting) {
  const std::size_t from = text.find_first_not_of(' ');
  const std::size_t to = text.find_last_not_of(' ');
  const std::string_view address = from == std::string_view::npos ? std::string_view() : text.substr(from, to - from + 1);
  std::optional<std::string> canonical = canonical_address(address);
  if (!canonical) {
    return make_error(std::string(setting) + " needs IP addresses, not \"" + std::string(address) + "\"");
  }
  return std::move(*canonical);
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  // getenv needs a terminating NUL, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string default_data_dir(const EnvLookup& env) {
  std::optional<std::string> base = env("XDG_DATA_HOME");
  if (!base || base->empty()) {
    const std::optional<std::string> home = env("HOME");
    // An empty result tells the parser that there is no default, which it reports as a missing
    // data folder.
    if (!home || home->empty()) return {};
    base = *home + "/.local/share";
  }
  return *base + "/" + std::string(kDataFolderName);
}

Result<ServeOptions> parse_serve_options(const std::vector<std::string_view>& args, const EnvLookup& env) {
  ServeOptions options;
  std::optional<std::string> data_dir_flag;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view flag = args[i];
    std::optional<std::string_view> value;
    // Splits at the first '=' only: "--port=8080" becomes "--port" and "8080", and a value may
    // itself contain '='.
    if (const std::size_t eq = flag.find('='); flag.starts_with("--") && eq != std::string_view::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    const auto take_value = [&]() -> Result<std::string> {
      if (value) return std::string(*value);
      if (i + 1 >= args.size()) return flag_error(flag, "needs a value");
      // Moving `i` consumes the next word, so the loop does not read it again as a flag. This
      // lambda must run at most once for a flag.
      return std::string(args[++i]);
    };
    // Refusing empty text lets the checks after the loop read an empty string as "flag not given".
    const auto take_text = [&]() -> Result<std::string> {
      TRY_ASSIGN(std::string text, take_value());
      if (text.empty()) return flag_error(flag, "needs a value");
      return text;
    };

    if (flag == "--host") {
      TRY_ASSIGN(options.host, take_text());
    } else if (flag == "--port") {
      // `take_value` is enough here, since `parse_port` refuses empty text with its own message.
      TRY_ASSIGN(const std::string text, take_value());
      TRY_ASSIGN(options.port, parse_port(text));
    } else if (flag == "--data-dir") {
      TRY_ASSIGN(data_dir_flag, take_text());
    } else if (flag == "--tls-cert") {
      TRY_ASSIGN(options.tls_cert, take_text());
    } else if (flag == "--tls-key") {
      TRY_ASSIGN(options.tls_key, take_text());
    } else if (flag == "--page-dir") {
      TRY_ASSIGN(options.page_dir, take_text());
    } else if (flag == "--allow-host") {
      TRY_ASSIGN(std::string host, take_text());
      options.allowed_hosts.push_back(std::move(host));
    } else if (flag == "--allow-origin") {
      TRY_ASSIGN(std::string origin, take_text());
      options.allowed_origins.push_back(std::move(origin));
    } else if (flag == "--trusted-proxy") {
      TRY_ASSIGN(const std::string text, take_text());
      TRY_ASSIGN(std::string address, proxy_address(text, "--trusted-proxy"));
      options.trusted_proxies.push_back(std::move(address));
    } else {
      // No value has been taken on this branch, so `i` still points at the word as typed,
      // including any "=value".
      return make_error("unknown option " + std::string(args[i]));
    }
  }

  // The two differ in emptiness exactly when one of the pair was given without the other.
  if (options.tls_cert.empty() != options.tls_key.empty()) {
    return make_error("--tls-cert and --tls-key go together");
  }
  if (data_dir_flag) {
    options.data_dir = *data_dir_flag;
  } else if (std::optional<std::string> from_env = env(kDataDirEnv); from_env && !from_env->empty()) {
    options.data_dir = *from_env;
  } else {
    options.data_dir = default_data_dir(env);
  }
  if (options.data_dir.empty()) {
    return make_error("no data folder: set TIDEMARROW_DATA_DIR or pass --data-dir");
  }
  TRY(read_count_setting(env, kMaxConnectionsEnv, options.limits.total));
  TRY(read_count_setting(env, kMaxConnectionsPerAddressEnv, options.limits.per_address));
  TRY(read_count_setting(env, kDbCacheEnv, options.db_cache_kib));
  // Flags, when given, name every trusted proxy.
  std::optional<std::string> proxies = options.trusted_proxies.empty() ? env(kTrustedProxiesEnv) : std::nullopt;
  if (proxies && !proxies->empty()) {
    std::string_view rest = *proxies;
    while (true) {
      const std::size_t comma = rest.find(',');
      TRY_ASSIGN(std::string address, proxy_address(rest.substr(0, comma), kTrustedProxiesEnv));
      options.trusted_proxies.push_back(std::move(address));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // Zero was already refused when the setting was read, so only the upper bound, 4194304 KiB or 4
  // GiB, is left to check.
  if (options.db_cache_kib > kMostDbCacheKib) {
    return make_error(std::string(kDbCacheEnv) + " needs a whole number from 1 to " + std::to_string(kMostDbCacheKib));
  }
  return options;
}

}  // namespace tidemarrow::server
