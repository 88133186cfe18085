/*
 * Keeps the Asana token and user name in a JSON file, with the token encrypted. Saving gets a key
 * from the vault, seals the token, and replaces the file; loading reads the JSON, finds the key
 * and opens the seal. The marker at the front of the token tells the two stored forms apart. The
 * key is fetched from the vault for each use, and the status and token queries both go through
 * load_token_file, so they agree on what counts as connected.
 */
#include "asana/token_file.hh"

#include "asana/error_texts.hh"

#include <cstring>

#include <sodium.h>
#include <unicode/utf8.h>

#include "base/file_io.hh"
#include "base/json/read.hh"
#include "base/json/write.hh"

namespace tidemarrow::asana {
namespace {

// The file as written: here token may still be sealed, whereas in TokenFile it is plain.
struct StoredTokenFile {
  std::string token;
  std::string user_name;
};

Status read_into(const json::Source& src, const json::Value& v, StoredTokenFile& out) {
  json::RecordReader r(src, v, "TokenFile");
  r.required("token", out.token).required("userName", out.user_name);
  return r.finish();
}

bool is_valid_utf8(std::string_view s) {
  const auto* data = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 cp = 0;
    U8_NEXT(data, i, length, cp);
    // U8_NEXT moves i past the sequence it read and gives a negative code point for an ill-formed
    // one.
    if (cp < 0) return false;
  }
  return true;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  // The length from libsodium counts a closing zero byte, which is cut off below: 3 bytes ask for
  // 5 characters and leave 4.
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

}  // namespace

Result<std::string> seal_token(std::string_view token, const std::string& key) {
  // The cipher reads a fixed number of key bytes without being told the length, so a shorter key
  // would be read past its end.
  if (sodium_init() < 0 || key.size() != crypto_secretbox_KEYBYTES) {
    return make_error("The token cannot be protected on this system");
  }
  // Laid out as nonce, authentication tag, then ciphertext as long as the token. A 10-byte token
  // takes 24 + 16 + 10 = 50 bytes, or 68 base64 characters after the marker.
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + token.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  // A new random nonce for each seal: two tokens sealed with the same key and nonce would give
  // away information about each other. It is not secret and is stored in front.
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(token.data()),
                        token.size(), out, reinterpret_cast<const unsigned char*>(key.data()));
  return std::string(kProtectedTokenMarker) + base64(out, sealed.size());
}

std::optional<std::string> open_sealed_token(std::string_view sealed, const std::string& key) {
  if (!sealed.starts_with(kProtectedTokenMarker) || sodium_init() < 0 || key.size() != crypto_secretbox_KEYBYTES) {
    return std::nullopt;
  }
  sealed.remove_prefix(kProtectedTokenMarker.size());
  // Decoded bytes are fewer than their base64 characters, so the text's size is room enough.
  std::string bytes(sealed.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), sealed.data(), sealed.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string token(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  // Fails when the key is another one or the sealed bytes were changed, since the tag no longer
  // matches.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(token.data()), in + crypto_secretbox_NONCEBYTES,
                                 length - crypto_secretbox_NONCEBYTES, in,
                                 reinterpret_cast<const unsigned char*>(key.data())) != 0) {
    return std::nullopt;
  }
  if (!is_valid_utf8(token)) return std::nullopt;
  return token;
}

std::optional<TokenFile> load_token_file(const TokenVault& vault) {
  std::string text;
  if (read_whole_file(vault.path(), text) != 0 || !is_valid_utf8(text)) return std::nullopt;
  Result<StoredTokenFile> stored = json::read_text<StoredTokenFile>(text);
  if (!stored.ok()) return std::nullopt;
  TokenFile file{std::move(stored->token), std::move(stored->user_name)};
  if (file.token.starts_with(kProtectedTokenMarker)) {
    // Looks the key up without making one: a new key could not open a token sealed earlier.
    std::optional<std::string> key = vault.keys().find_key();
    if (!key) return std::nullopt;
    std::optional<std::string> plain = open_sealed_token(file.token, *key);
    if (!plain) return std::nullopt;
    file.token = std::move(*plain);
  }
  return file;
}

Status save_token_file(const TokenVault& vault, std::string_view token, std::string_view user_name) {
  // Key and seal come before the write, so a failure in either leaves the existing file as it was.
  TRY_ASSIGN(const std::string key, vault.keys().key_for_saving());
  TRY_ASSIGN(const std::string sealed, seal_token(token, key));
  std::string text;
  json::ObjectWriter(text).text("token", sealed).text("userName", user_name).close();
  if (const int failure = replace_file_whole(vault.path(), text); failure != 0) {
    return make_error(std::strerror(failure));
  }
  return {};
}

Result<std::string> asana_token(const TokenVault& vault) {
  std::optional<TokenFile> file = load_token_file(vault);
  // An unreadable file, a lost key and an empty token all end in the same answer.
  if (!file || file->token.empty()) return make_error(std::string(kNotConnected));
  return std::move(file->token);
}

AsanaStatus asana_status_of(const TokenVault& vault) {
  std::optional<TokenFile> file = load_token_file(vault);
  if (!file || file->token.empty()) return AsanaStatus{false, std::nullopt};
  return AsanaStatus{true, std::move(file->user_name)};
}

}  // namespace tidemarrow::asana
