#pragma once
// Minisign signatures (Ed25519), as the update server publishes them. A
// public key is the two-line key file ("untrusted comment: …" and the
// base64 of "Ed", the 8-byte key id and the 32-byte key); a signature is
// the four-line signature file: an untrusted comment, the base64 of the
// algorithm ("Ed": the file itself is signed, "ED": its BLAKE2b-512 hash),
// the key id and the 64-byte signature, then "trusted comment: …" and the
// global signature over the signature bytes followed by that comment.
// Both are also accepted as the base64 text of the whole file, which is
// the form the build settings and the release manifest use.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::shell {

inline constexpr std::string_view kBadPublicKeyText = "The update key is not a minisign public key";
inline constexpr std::string_view kBadSignatureFormText = "The update signature is malformed";
inline constexpr std::string_view kOtherKeyText = "The update was signed with another key";
inline constexpr std::string_view kSignatureMismatchText = "The update's signature does not match";

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks both the signature of `message` and the global signature of the
// trusted comment. Returns the trusted comment.
Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view message,
                                    std::string_view signature_text);

}  // namespace tidemarrow::shell
