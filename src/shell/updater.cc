/*
 * Fetches the release manifest over HTTPS, picks this build's entry and compares its version with
 * the running one. A check reports the newer release; a download runs the same lookup again, then
 * fetches the package and verifies its signature. Both hold one mutex throughout, so they take
 * turns. Transfers are capped in size and can be cancelled from another thread through an atomic
 * flag that curl polls.
 */
#include "shell/updater.hh"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/bounded_parse.hh"
#include "shell/app_identity.hh"
#include "shell/minisign.hh"

namespace tidemarrow::shell {
namespace {

// The `pre` views point into the text given to `parse_version` and must not outlive it. An empty
// `pre` means a release.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string_view> pre;
};

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty text, signs and values beyond 64 bits give nothing, so an overlong number makes a version
// invalid instead of wrapping.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s)) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Keeps empty parts, so callers can detect them: "1.2." gives "1", "2" and "", and an empty text
// gives one empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Requires exactly three numbers. "v1.2.3-rc.1+b7" loses the "v" and "+b7", then splits into 1, 2,
// 3 and the identifiers "rc" and "1".
std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v') || text.starts_with('V')) text.remove_prefix(1);
  // Cut before the dash is looked for, so that "1.2.3+a-b" stays a release and does not become a
  // pre-release.
  text = text.substr(0, text.find('+'));
  const std::size_t dash = text.find('-');
  const std::string_view core = text.substr(0, dash);
  const std::vector<std::string_view> parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  Version v;
  auto major = number(parts[0]), minor = number(parts[1]), patch = number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (dash != std::string_view::npos) {
    v.pre = split(text.substr(dash + 1), '.');
    // Refuses "1.2.3-" and "1.2.3-rc..1", which have an empty identifier.
    if (std::any_of(v.pre.begin(), v.pre.end(), [](std::string_view id) { return id.empty(); })) return std::nullopt;
  }
  return v;
}

// Two numbers compare by value, so "2" is before "10", where comparing them as text would say the
// opposite.
int compare_identifier(std::string_view a, std::string_view b) {
  const auto na = number(a), nb = number(b);
  if (na && nb) return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
  if (na) return -1;  // numeric identifiers sort before alphanumeric ones
  if (nb) return 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

std::string json_text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pair holds the target string and the cap on its total size. It is tested before appending:
// with a cap of 10 and 8 bytes held, 2 more are taken but 3 end the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<std::pair<std::string*, std::size_t>*>(user);
  const std::size_t bytes = size * count;
  if (sink->first->size() + bytes > sink->second) return 0;  // over the cap: curl stops with an error
  sink->first->append(data, bytes);
  return bytes;
}

// A nonzero result makes curl abort the transfer.
int stop_when_cancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

}  // namespace

std::string manifest_url(std::string_view server) {
  if (server.empty()) return {};
  std::string url(server);
  while (url.ends_with('/')) url.pop_back();
  return url + std::string(kManifestPath);
}

// The three numbers decide first, so 1.10.0 is newer than 1.9.0 whatever follows them. Pre-release
// identifiers count only when these are equal.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const std::optional<Version> va = parse_version(a), vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  const std::uint64_t left[] = {va->major, va->minor, va->patch};
  const std::uint64_t right[] = {vb->major, vb->minor, vb->patch};
  for (int i = 0; i < 3; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  if (va->pre.empty() || vb->pre.empty()) {
    if (va->pre.empty() && vb->pre.empty()) return 0;
    return va->pre.empty() ? 1 : -1;  // a release is newer than its pre-releases
  }
  // The first differing identifier decides. If the shared ones are equal, the longer list is
  // newer: "1.0.0-rc" is older than "1.0.0-rc.1".
  const std::size_t common = std::min(va->pre.size(), vb->pre.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (int c = compare_identifier(va->pre[i], vb->pre[i]); c != 0) return c;
  }
  if (va->pre.size() == vb->pre.size()) return 0;
  return va->pre.size() < vb->pre.size() ? -1 : 1;
}

// Fixed at compile time: a 32-bit build on a 64-bit machine still asks for the 32-bit package.
std::string_view build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

Result<ReleaseManifest> parse_release_manifest(std::string_view json_text_in, std::string_view arch) {
  // The manifest comes from the network: its nesting is limited too.
  json::BoundedJson parsed = json::parse_bounded_json(json_text_in);
  if (!parsed.ok() || !parsed.value.is_object()) return make_error(std::string(kBadManifestText));
  const nlohmann::json& doc = parsed.value;
  ReleaseManifest manifest;
  manifest.version = json_text(doc, "version");
  manifest.notes = json_text(doc, "notes");
  manifest.pub_date = json_text(doc, "pub_date");
  // The top level is the fallback. It is used when there is no platform entry for `arch`, and then
  // both the address and the signature come from it, never one from each place.
  const nlohmann::json* entry = &doc;
  if (auto platforms = doc.find("platforms"); platforms != doc.end() && platforms->is_object()) {
    auto it = platforms->find("linux-" + std::string(arch));
    if (it != platforms->end() && it->is_object()) entry = &*it;
  }
  manifest.url = json_text(*entry, "url");
  manifest.signature = json_text(*entry, "signature");
  // Comparing the version with itself only tests that it parses. A missing address or signature
  // passes here; `download_and_install` refuses it.
  if (!compare_versions(manifest.version, manifest.version)) return make_error(std::string(kBadManifestText));
  return manifest;
}

// Blocks until the transfer ends. On failure the partly filled body is dropped and only an error
// is returned.
Result<std::string> CurlFetcher::get(const std::string& url, std::size_t max_bytes) {
  // A function-local static runs the global setup once, even with several threads calling; a
  // failed setup is not tried again.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready || cancelled_) return make_error("The update server cannot be reached");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return make_error("The update server cannot be reached");
  std::string body;
  // `sink`, `body` and `error` are locals that curl writes through pointers, which works because
  // the transfer ends before this function returns.
  std::pair<std::string*, std::size_t> sink{&body, max_bytes};
  char error[CURL_ERROR_SIZE] = {};
  const std::string agent = std::string(kProductName) + "/" + std::string(kAppVersion);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 20L);
  // A transfer slower than 1 KiB/s for a minute is given up.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  // Turns HTTP statuses of 400 and above into errors, so that an error page is not taken for a
  // manifest or package.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  // Progress reporting is off by default, and then the cancel callback would not be called.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &stop_when_cancelled);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &cancelled_);
  const CURLcode code = curl_easy_perform(curl.get());
  // The buffer has the more detailed message but may be empty; the general text for the code
  // stands in.
  if (code != CURLE_OK) return make_error(error[0] != '\0' ? std::string(error) : curl_easy_strerror(code));
  return body;
}

std::string available_update_json(const std::optional<AvailableUpdate>& update) {
  if (!update) return "null";
  nlohmann::json out = {{"version", update->version},
                        {"currentVersion", update->current_version},
                        {"date", update->date},
                        {"body", update->body}};
  return out.dump();
}

Updater::Updater(UpdaterSettings settings, std::shared_ptr<HttpFetcher> fetcher, std::string current_version)
    : settings_(std::move(settings)), fetcher_(std::move(fetcher)), current_version_(std::move(current_version)) {}

// Does not lock: both callers already hold the mutex, which is not recursive.
Result<std::optional<ReleaseManifest>> Updater::newer_release() {
  if (settings_.server.empty()) return std::optional<ReleaseManifest>{};
  TRY_ASSIGN(const std::string text, fetcher_->get(manifest_url(settings_.server), kManifestMaxBytes));
  TRY_ASSIGN(ReleaseManifest manifest, parse_release_manifest(text, build_architecture()));
  const std::optional<int> order = compare_versions(manifest.version, current_version_);
  if (!order) return make_error(std::string(kBadManifestText));
  // An equal or older release counts as no update, so a server cannot offer a downgrade.
  if (*order <= 0) return std::optional<ReleaseManifest>{};
  return std::optional<ReleaseManifest>(std::move(manifest));
}

Result<std::optional<AvailableUpdate>> Updater::check() {
  // Held during the network access too, so a check waits for a running download to finish.
  std::lock_guard lock(mutex_);
  TRY_ASSIGN(const std::optional<ReleaseManifest> release, newer_release());
  if (!release) return std::optional<AvailableUpdate>{};
  return std::optional<AvailableUpdate>(
      AvailableUpdate{release->version, current_version_, release->pub_date, release->notes});
}

Status Updater::download_and_install() {
  std::lock_guard lock(mutex_);
  // Looks up the release afresh, so it may be a newer one than the page was last shown.
  TRY_ASSIGN(const std::optional<ReleaseManifest> release, newer_release());
  if (!release) return make_error(std::string(kNoUpdateText));
  if (!release->url.starts_with("https://") || release->signature.empty()) {
    return make_error(std::string(kBadManifestText));
  }
  // The key first: a build without one never downloads anything.
  TRY_ASSIGN(const MinisignPublicKey key, parse_minisign_public_key(settings_.pubkey));
  // The whole package is kept in memory, up to 512 MiB, as the signature is checked over all its
  // bytes.
  TRY_ASSIGN(const std::string package, fetcher_->get(release->url, kDownloadMaxBytes));
  TRY(verify_minisign(key, package, release->signature));
  return make_error(std::string(kInstallNotPossibleText));
}

}  // namespace tidemarrow::shell
