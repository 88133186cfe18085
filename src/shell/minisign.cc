/*
 * Reads minisign public keys and checks signatures against them with libsodium. Both entry points
 * first bring their text to plain lines through file_lines, then decode the base64 lines and check
 * sizes and markers before they read fixed offsets. verify_minisign goes on to compare key ids,
 * checks the message signature and then the signature over the trusted comment; that comment is
 * returned only when both hold. Failures come back as one of the fixed error texts.
 */
#include "shell/minisign.hh"

#include <sodium.h>

#include <optional>
#include <vector>

namespace tidemarrow::shell {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix, so cutting it off leaves exactly the comment text that
// was signed.
constexpr std::string_view kTrusted = "trusted comment: ";
// Two algorithm letters, eight bytes of key id and the key itself: 2 + 8 + 32 = 42 bytes. A
// signature line has 2 + 8 + 64 = 74.
constexpr std::size_t kKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBytes = 2 + 8 + crypto_sign_BYTES;

bool sodium_ready() {
  // sodium_init gives 0 the first time and 1 when already done, both fine; a negative value is a
  // failure, which is kept for later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Decoded data is shorter than its base64, so the text's own size is room enough. With no ignore
  // list and no end pointer, a stray character or blank anywhere makes the whole decode fail.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines are views into the text, without their "\n" or "\r\n". Blank lines at the end are
// dropped but inner ones stay, so the callers' line counts allow extra newlines only at the end.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The file's lines, also when it came as the base64 of the whole file.
std::vector<std::string_view> file_lines(std::string_view text, std::string& storage) {
  if (!text.starts_with(kUntrusted)) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) {
      trimmed.remove_suffix(1);
    }
    // A bare key line is valid base64 too, but does not decode to a comment line, so it stays as
    // it came. The lines may point into storage, which the caller must keep as long as it uses
    // them.
    if (std::optional<std::string> decoded = base64_decode(trimmed);
        decoded && std::string_view(*decoded).starts_with(kUntrusted)) {
      storage = std::move(*decoded);
      text = storage;
    }
  }
  return split_lines(text);
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  if (!sodium_ready()) return make_error(std::string(kBadPublicKeyText));
  std::string storage;
  std::vector<std::string_view> lines = file_lines(text, storage);
  // The key file's second line, or the key line alone.
  std::string_view key_line;
  if (lines.size() == 2 && lines[0].starts_with(kUntrusted)) {
    key_line = lines[1];
  } else if (lines.size() == 1) {
    key_line = lines[0];
  } else {
    return make_error(std::string(kBadPublicKeyText));
  }
  std::optional<std::string> bytes = base64_decode(key_line);
  // The size is tested before the letters are read, so short input never reaches the index. Bytes
  // 2 to 9 are then the key id and 10 to 41 the key.
  if (!bytes || bytes->size() != kKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return make_error(std::string(kBadPublicKeyText));
  }
  MinisignPublicKey key;
  std::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
  std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
  return key;
}

Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view message,
                                    std::string_view signature_text) {
  if (!sodium_ready()) return make_error(std::string(kBadSignatureFormText));
  std::string storage;
  std::vector<std::string_view> lines = file_lines(signature_text, storage);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return make_error(std::string(kBadSignatureFormText));
  }
  std::optional<std::string> signature = base64_decode(lines[1]);
  std::optional<std::string> global = base64_decode(lines[3]);
  if (!signature || signature->size() != kSignatureBytes || !global || global->size() != crypto_sign_BYTES) {
    return make_error(std::string(kBadSignatureFormText));
  }
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return make_error(std::string(kBadSignatureFormText));
  // Tells a different key apart from a damaged file. The cast is needed where char is signed: byte
  // 0xF0 would read as -16 and never equal 240.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2,
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return make_error(std::string(kOtherKeyText));
  }
  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data() + 10);

  std::string signed_bytes;
  if (algorithm == "ED") {
    // The maximum size is 64 bytes, the 512-bit hash that "ED" signs; a shorter hash would not
    // verify.
    signed_bytes.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(reinterpret_cast<unsigned char*>(signed_bytes.data()), signed_bytes.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), nullptr, 0);
  } else {
    signed_bytes.assign(message);
  }
  if (crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                  signed_bytes.size(), key.key.data()) != 0) {
    return make_error(std::string(kSignatureMismatchText));
  }

  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The signature bytes come before the comment, which ties the comment to this signature; one
  // taken from another signature file fails here.
  std::string global_message(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  global_message += comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0) {
    return make_error(std::string(kSignatureMismatchText));
  }
  return std::string(comment);
}

}  // namespace tidemarrow::shell
