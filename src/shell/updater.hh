#pragma once
// The self-updater: asks the update server's release manifest
// ("<server>/download/latest.json") whether a newer release exists, and
// downloads it, checking its minisign signature against the public key of
// the build. The server and the key are build settings; without a server
// the answer is always "no update". Installing a release is not possible
// on this system: a download that verifies still ends with that refusal.
//
// The manifest: {"version": "0.2.2", "notes": "…", "pub_date": "…",
// "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}},
// where the platform entry may also be given at the top level as "url" and
// "signature".

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::shell {

inline constexpr std::string_view kManifestPath = "/download/latest.json";
inline constexpr std::string_view kInstallNotPossibleText = "Installing updates is not possible on this system";
inline constexpr std::string_view kNoUpdateText = "There is no update to install";
inline constexpr std::string_view kBadManifestText = "The release manifest is not valid";
inline constexpr std::size_t kManifestMaxBytes = 1 << 20;
inline constexpr std::size_t kDownloadMaxBytes = std::size_t{512} << 20;

struct UpdaterSettings {
  std::string server;  // e.g. "https://updates.example.com"; empty: no updates
  std::string pubkey;  // base64 of the minisign public-key file
};

// The build's settings.
UpdaterSettings build_updater_settings();

// "<server>/download/latest.json", one slash between; empty without a server.
std::string manifest_url(std::string_view server);

// -1, 0 or 1 as `a` is older than, the same as or newer than `b`, by
// semantic-version rules ("v" prefix allowed; a pre-release is older than
// its release; build metadata is ignored). Nothing when either is not a
// version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

struct ReleaseManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// The manifest's entry for this machine ("linux-" + `arch`).
Result<ReleaseManifest> parse_release_manifest(std::string_view json_text, std::string_view arch);

// The platform key's architecture of this build ("x86_64", "aarch64", …).
std::string_view build_architecture();

// Fetches a whole resource, at most `max_bytes` of it.
class HttpFetcher {
 public:
  virtual ~HttpFetcher() = default;
  virtual Result<std::string> get(const std::string& url, std::size_t max_bytes) = 0;
};

// libcurl, https only (redirects included), with connect and stall timeouts.
class CurlFetcher final : public HttpFetcher {
 public:
  Result<std::string> get(const std::string& url, std::size_t max_bytes) override;
  // Ends the transfers running now and refuses later ones (the app is
  // closing).
  void cancel() { cancelled_ = true; }

 private:
  std::atomic<bool> cancelled_{false};
};

struct AvailableUpdate {
  std::string version;
  std::string current_version;
  std::string date;
  std::string body;
};

// The page's JSON of a check: null, or {"version", "currentVersion", "date", "body"}.
std::string available_update_json(const std::optional<AvailableUpdate>& update);

class Updater {
 public:
  Updater(UpdaterSettings settings, std::shared_ptr<HttpFetcher> fetcher, std::string current_version);

  // Nothing when there is no newer release (or no update server).
  Result<std::optional<AvailableUpdate>> check();
  // Checks again, downloads the release and verifies its signature; a
  // verified release still cannot be installed here.
  Status download_and_install();

 private:
  Result<std::optional<ReleaseManifest>> newer_release();

  UpdaterSettings settings_;
  std::shared_ptr<HttpFetcher> fetcher_;
  std::string current_version_;
  std::mutex mutex_;
};

}  // namespace tidemarrow::shell
