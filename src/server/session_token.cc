/*
 * Makes session tokens from OpenSSL's random bytes and hashes text with SHA-256, both written out
 * by one hex helper whose lower-case digits are the ones the token check accepts.
 */
#include "server/session_token.hh"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>

namespace tidemarrow::server {
namespace {

std::string to_hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // The high four bits go first, so 0xa7 becomes "a7" and 0x05 keeps its zero as "05".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace

Result<std::string> new_session_token() {
  std::array<unsigned char, kSessionTokenBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return make_error("Could not make a session token");
  }
  return to_hex(bytes.data(), bytes.size());
}

bool looks_like_session_token(std::string_view text) {
  return text.size() == kSessionTokenLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // A failed digest gives an empty string, which cannot equal the 64 digits of a successful one.
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    return {};
  }
  return to_hex(digest.data(), length);
}

}  // namespace tidemarrow::server
