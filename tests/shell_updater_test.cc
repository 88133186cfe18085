/*
 * Exercises minisign parsing and verification, version comparison and the updater, with keys and
 * signatures made in memory and no network. TestKey writes key and signature files as text, which
 * the Minisign tests pass to parse_minisign_public_key and verify_minisign. The Updater tests put
 * a manifest, and where needed a package, into FakeFetcher's map, call check or
 * download_and_install, and use the error text to tell which stage refused. Test and updater share
 * the fetcher, so a test can change what a URL answers between calls and afterwards read which
 * URLs were asked for.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/minisign.hh"
#include "shell/updater.hh"

namespace tidemarrow::shell {
namespace {

std::string base64(const std::string& bytes) {
  // The length macro counts the terminating NUL that sodium_bin2base64 writes: 3 bytes need 4
  // characters plus 1, so the string starts at 5 and is cut to 4 below. Empty input gives a buffer
  // of 1 and an empty result.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminator
  return out;
}

// A minisign key made for the test, and files in minisign's own forms.
struct TestKey {
  TestKey() {
    // Must come before any other libsodium call. It answers 1 when the library is already set up,
    // which happens for each key after the first in a process, so 0 and 1 both pass and only a
    // negative value is a failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_key, secret_key);
    // Random ids keep two TestKeys apart, which AnotherKeyFails relies on to get the other-key
    // error.
    randombytes_buf(key_id, sizeof key_id);
  }

  std::string public_key_file() const {
    // The key line encodes 2 + 8 + 32 = 42 bytes: the algorithm mark, the key id and the public
    // key.
    return "untrusted comment: minisign public key\n" + base64("Ed" + bytes(key_id, 8) + bytes(public_key, 32)) +
           "\n";
  }

  // Builds the four-line signature file. The first signature covers the message or, when
  // prehashed, its 64-byte BLAKE2b hash; the second ties the trusted comment to the first.
  std::string signature_file(const std::string& message, const std::string& trusted, bool prehashed = true) const {
    std::string signed_bytes = message;
    if (prehashed) {
      signed_bytes.assign(crypto_generichash_BYTES_MAX, '\0');
      crypto_generichash(reinterpret_cast<unsigned char*>(signed_bytes.data()), signed_bytes.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), nullptr, 0);
    }
    const std::string signature = sign(signed_bytes);
    // Covers the 64 raw signature bytes followed by the comment text without its "trusted comment:
    // " prefix. Signing anything else here would make every verification fail, even with an
    // untouched package.
    const std::string global = sign(signature + trusted);
    return "untrusted comment: signature from the test key\n" +
           base64(std::string(prehashed ? "ED" : "Ed") + bytes(key_id, 8) + signature) +
           "\ntrusted comment: " + trusted + "\n" + base64(global) + "\n";
  }

  std::string sign(const std::string& message) const {
    unsigned char out[crypto_sign_BYTES];
    crypto_sign_detached(out, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key);
    return bytes(out, sizeof out);
  }

  // The size is passed explicitly because keys and signatures may contain zero bytes, at which a
  // string built from the pointer alone would stop.
  static std::string bytes(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
  }

  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  // Open to change by a test: AnotherKeyFails copies one key's id over another's, and
  // public_key_file picks up the new id at its next call.
  unsigned char key_id[8];
};

MinisignPublicKey parsed(const TestKey& key) {
  Result<MinisignPublicKey> parsed_key = parse_minisign_public_key(key.public_key_file());
  // EXPECT rather than ASSERT, since ASSERT returns without a value and so cannot be used in a
  // function that returns one. After a failure the caller goes on with an empty key.
  EXPECT_TRUE(parsed_key.ok()) << parsed_key.error_text();
  return parsed_key.ok() ? parsed_key.value() : MinisignPublicKey{};
}

TEST(Minisign, AGoodSignatureVerifiesInEveryForm) {
  TestKey key;
  const std::string package = "the release package bytes";
  const MinisignPublicKey public_key = parsed(key);
  for (bool prehashed : {true, false}) {
    const std::string file = key.signature_file(package, "timestamp:1700000000\tfile:tidemarrow.deb", prehashed);
    // With the loop above this makes four cases: hashed or whole message, each as plain text and
    // as base64 of the entire file.
    for (const std::string& form : {file, base64(file)}) {
      Result<std::string> comment = verify_minisign(public_key, package, form);
      ASSERT_TRUE(comment.ok()) << comment.error_text();
      EXPECT_EQ(comment.value(), "timestamp:1700000000\tfile:tidemarrow.deb");
    }
  }
  // The key also reads as the build setting's base64 of its file, or as its key line alone.
  Result<MinisignPublicKey> from_setting = parse_minisign_public_key(base64(key.public_key_file()));
  ASSERT_TRUE(from_setting.ok());
  EXPECT_EQ(from_setting->key, public_key.key);
  const std::string file = key.public_key_file();
  // Drops the comment line but keeps the newline at the end, so the parser has to accept a key
  // line that is followed by one.
  const std::string line = file.substr(file.find('\n') + 1);
  EXPECT_TRUE(parse_minisign_public_key(line).ok());
}

TEST(Minisign, ATamperedPackageOrCommentFails) {
  TestKey key;
  const MinisignPublicKey public_key = parsed(key);
  const std::string file = key.signature_file("package", "trusted");

  // One letter differs and the length stays the same, so only the signature can tell the two
  // packages apart.
  Result<std::string> tampered = verify_minisign(public_key, "packagE", file);
  ASSERT_FALSE(tampered.ok());
  EXPECT_EQ(tampered.error_text(), kSignatureMismatchText);

  std::string edited = file;
  // The search text is 17 + 7 = 24 characters. It cannot match inside the first line, where
  // "untrusted comment: " is followed by "signature". The package signature still holds after this
  // edit; only the second signature covers the comment.
  edited.replace(edited.find("trusted comment: trusted"), 24, "trusted comment: trustee");
  Result<std::string> comment = verify_minisign(public_key, "package", edited);
  ASSERT_FALSE(comment.ok());
  EXPECT_EQ(comment.error_text(), kSignatureMismatchText);
}

TEST(Minisign, AnotherKeyFails) {
  TestKey key;
  TestKey other;
  const std::string file = key.signature_file("package", "trusted");
  Result<std::string> foreign = verify_minisign(parsed(other), "package", file);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error_text(), kOtherKeyText);

  // Same key id, different key: the signature itself does not match.
  std::memcpy(other.key_id, key.key_id, sizeof key.key_id);
  // The key is parsed again here because the copied id reaches the parsed form only through a
  // newly written key file.
  Result<std::string> impostor = verify_minisign(parsed(other), "package", file);
  ASSERT_FALSE(impostor.ok());
  EXPECT_EQ(impostor.error_text(), kSignatureMismatchText);
}

TEST(Minisign, MalformedTextIsRefused) {
  TestKey key;
  const MinisignPublicKey public_key = parsed(key);
  const std::string file = key.signature_file("package", "trusted");
  // Starting the search at size - 2 skips the final newline and finds the one before the last
  // line, so the cut removes exactly the second signature and leaves three complete lines.
  const std::string three_lines = file.substr(0, file.rfind('\n', file.size() - 2) + 1);
  for (const std::string& text : {std::string(), std::string("not a signature"), three_lines,
                                  std::string("untrusted comment: x\n!!!\ntrusted comment: t\nAAAA\n")}) {
    Result<std::string> result = verify_minisign(public_key, "package", text);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error_text(), kBadSignatureFormText);
  }
  // Four base64 characters hold at most three bytes, far short of the 42 a key needs, so those two
  // entries fail on length although their characters are valid.
  for (const char* text : {"", "untrusted comment: x\nAAAA\n", "RWQ=", "a\nb\nc\n"}) {
    Result<MinisignPublicKey> result = parse_minisign_public_key(text);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error_text(), kBadPublicKeyText);
  }
}

TEST(ReleaseVersions, CompareBySemanticVersionRules) {
  struct Case {
    const char* a;
    const char* b;
    // Empty when one side is not a full version, so a caller cannot mistake unreadable text for an
    // equal or older release.
    std::optional<int> order;
  };
  // Numeric parts compare as numbers, so beta.2 is below beta.10; a number ranks below a word; a
  // shorter prerelease ranks below its own extension; build metadata does not count. A leading v
  // is accepted.
  const Case cases[] = {
      {"0.2.2", "0.2.1", 1},        {"0.2.1", "0.2.1", 0},         {"0.2.0", "0.2.1", -1},
      {"0.10.0", "0.9.9", 1},       {"1.0.0", "0.99.99", 1},       {"v0.3.0", "0.2.1", 1},
      {"0.3.0-beta.1", "0.3.0", -1}, {"0.3.0-beta.2", "0.3.0-beta.10", -1}, {"0.3.0-alpha", "0.3.0-beta", -1},
      {"0.3.0-1", "0.3.0-alpha", -1}, {"0.3.0-beta", "0.3.0-beta.1", -1}, {"0.2.1+build.5", "0.2.1", 0},
      {"0.2", "0.2.1", std::nullopt}, {"0.2.x", "0.2.1", std::nullopt}, {"", "0.2.1", std::nullopt},
      {"0.2.1-", "0.2.1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

class FakeFetcher final : public HttpFetcher {
 public:
  Result<std::string> get(const std::string& url, std::size_t) override {
    // Recorded before the lookup, so a request that fails is listed too and an empty list proves
    // that nothing was asked for.
    asked.push_back(url);
    auto it = resources.find(url);
    if (it == resources.end()) return make_error("Could not connect to server");
    return it->second;
  }
  std::map<std::string, std::string> resources;
  std::vector<std::string> asked;
};

constexpr const char* kServer = "https://updates.example.com/";
constexpr const char* kManifestUrl = "https://updates.example.com/download/latest.json";
constexpr const char* kPackageUrl = "https://updates.example.com/download/tidemarrow-0.3.0.deb";

std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
  // The platform key follows the architecture of this build; a fixed name would tie the tests to
  // one kind of machine.
  nlohmann::json platform = {{"url", url}, {"signature", signature}};
  return nlohmann::json{{"version", version},
                        {"notes", "Faster timeline"},
                        {"pub_date", "2026-01-02T03:04:05Z"},
                        {"platforms", {{"linux-" + std::string(build_architecture()), platform}}}}
      .dump();
}

TEST(Updater, WithoutAServerThereIsNeverAnUpdate) {
  auto fetcher = std::make_shared<FakeFetcher>();
  // The two settings are the server and the public key; the last argument is the version taken as
  // running.
  Updater updater({"", ""}, fetcher, "0.2.1");
  Result<std::optional<AvailableUpdate>> update = updater.check();
  ASSERT_TRUE(update.ok());
  EXPECT_FALSE(update.value().has_value());
  EXPECT_EQ(available_update_json(update.value()), "null");
  Status install = updater.download_and_install();
  ASSERT_FALSE(install.ok());
  EXPECT_EQ(install.error_text(), kNoUpdateText);
  EXPECT_TRUE(fetcher->asked.empty());
}

TEST(Updater, ANewerReleaseIsOfferedAnOlderOneIsNot) {
  auto fetcher = std::make_shared<FakeFetcher>();
  Updater updater({kServer, ""}, fetcher, "0.2.1");
  // "sig" is no valid signature, yet the release is offered below: check does not verify, that is
  // left to download_and_install.
  fetcher->resources[kManifestUrl] = manifest("0.3.0", kPackageUrl, "sig");
  Result<std::optional<AvailableUpdate>> update = updater.check();
  ASSERT_TRUE(update.ok()) << update.error_text();
  ASSERT_TRUE(update.value().has_value());
  // Compared as parsed JSON, so key order and spacing do not matter.
  EXPECT_EQ(nlohmann::json::parse(available_update_json(update.value())),
            (nlohmann::json{{"version", "0.3.0"},
                            {"currentVersion", "0.2.1"},
                            {"date", "2026-01-02T03:04:05Z"},
                            {"body", "Faster timeline"}}));
  EXPECT_EQ(fetcher->asked, std::vector<std::string>{kManifestUrl});

  // The same updater has just offered 0.3.0, so these rounds also show that an earlier offer does
  // not linger. 0.2.1-rc.1 is a prerelease of 0.2.1 and therefore older than it.
  for (const char* version : {"0.2.1", "0.2.0", "0.2.1-rc.1"}) {
    fetcher->resources[kManifestUrl] = manifest(version, kPackageUrl, "sig");
    Result<std::optional<AvailableUpdate>> none = updater.check();
    ASSERT_TRUE(none.ok()) << version;
    EXPECT_FALSE(none.value().has_value()) << version;
  }
}

TEST(Updater, ABadManifestOrNoConnectionIsAnError) {
  auto fetcher = std::make_shared<FakeFetcher>();
  Updater updater({kServer, ""}, fetcher, "0.2.1");
  EXPECT_EQ(updater.check().error_text(), "Could not connect to server");
  // A hundred thousand arrays inside one another: a reader that recursed for each level could run
  // out of stack instead of returning the error.
  const std::string deep = "{\"version\":\"9.0.0\",\"x\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  for (const std::string& text :
       std::vector<std::string>{"", "[]", "{\"version\": 3}", "{\"version\": \"soon\"}", "not json", deep}) {
    fetcher->resources[kManifestUrl] = text;
    Result<std::optional<AvailableUpdate>> update = updater.check();
    ASSERT_FALSE(update.ok()) << text.substr(0, 30);
    EXPECT_EQ(update.error_text(), kBadManifestText);
  }
}

TEST(Updater, AVerifiedDownloadStillCannotBeInstalledHere) {
  TestKey key;
  auto fetcher = std::make_shared<FakeFetcher>();
  Updater updater({kServer, base64(key.public_key_file())}, fetcher, "0.2.1");
  const std::string package = "release 0.3.0";
  fetcher->resources[kPackageUrl] = package;
  fetcher->resources[kManifestUrl] = manifest("0.3.0", kPackageUrl, base64(key.signature_file(package, "t")));
  // No check comes first: download_and_install reads the manifest itself.
  Status verified = updater.download_and_install();
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error_text(), kInstallNotPossibleText);

  // The manifest and its signature stay as they were. The error changes from the install text to
  // the mismatch text, which shows that verification comes before the refusal to install.
  fetcher->resources[kPackageUrl] = "release 0.3.0 with something added";
  Status tampered = updater.download_and_install();
  ASSERT_FALSE(tampered.ok());
  EXPECT_EQ(tampered.error_text(), kSignatureMismatchText);
}

TEST(Updater, NeverDownloadsWithoutAKeyOrOverPlainHttp) {
  auto fetcher = std::make_shared<FakeFetcher>();
  Updater keyless({kServer, ""}, fetcher, "0.2.1");
  fetcher->resources[kManifestUrl] = manifest("0.3.0", kPackageUrl, "sig");
  EXPECT_EQ(keyless.download_and_install().error_text(), kBadPublicKeyText);

  TestKey key;
  // This updater has a usable key, so the refusal that follows comes from the package's http
  // address and not from the key.
  Updater plain({kServer, key.public_key_file()}, fetcher, "0.2.1");
  fetcher->resources[kManifestUrl] = manifest("0.3.0", "http://updates.example.com/p.deb", "sig");
  EXPECT_EQ(plain.download_and_install().error_text(), kBadManifestText);
  // Both updaters share one fetcher, so this single list covers both: one manifest request each
  // and no request for a package.
  EXPECT_EQ(fetcher->asked, (std::vector<std::string>{kManifestUrl, kManifestUrl}));
}

}  // namespace
}  // namespace tidemarrow::shell
