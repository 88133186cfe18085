#include "auth/passwords.hh"

#include "lib/file_io.hh"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

namespace tidemarrow {
namespace {

std::string system_error_text(int error) { return std::system_category().message(error); }

// 144 random bits as 24 characters of the URL-safe base-64 alphabet.
Result<std::string> random_password() {
  std::array<unsigned char, 18> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return make_error("the system random source failed");
  }
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve(24);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 0x3F];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return out;
}

Result<std::string> read_password_file(const std::filesystem::path& path) {
  std::string text;
  if (const int error = read_whole_file(path, text); error != 0) return make_error(system_error_text(error));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return make_error(path.string() + " holds no password");
  return text;
}

// Creates the file only when it does not exist yet.
Result<bool> create_password_file(const std::filesystem::path& path, const std::string& password) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return make_error(system_error_text(errno));
  }
  const std::string text = password + "\n";
  int error = write_all(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error != 0) {
    ::unlink(path.c_str());
    return make_error(system_error_text(error));
  }
  return true;
}

}  // namespace

std::string hash_password(std::string_view salt, std::string_view password) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), password.data(), password.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

bool password_matches(std::string_view salt, std::string_view stored_hash, std::string_view password) {
  const std::string typed = hash_password(salt, password);
  // The lengths are no secret: a well-formed hash always has 64 digits.
  if (typed.empty() || typed.size() != stored_hash.size()) return false;
  return CRYPTO_memcmp(typed.data(), stored_hash.data(), typed.size()) == 0;
}

Result<std::string> initial_password(const std::optional<std::string>& from_setting,
                                     const std::filesystem::path& data_dir, std::ostream& notice) {
  if (from_setting && !from_setting->empty()) return *from_setting;
  const std::filesystem::path path = data_dir / kInitialPasswordFile;
  TRY_ASSIGN(std::string fresh, random_password());
  TRY_ASSIGN(bool created, create_password_file(path, fresh));
  if (!created) {
    OPENSSL_cleanse(fresh.data(), fresh.size());
    TRY_ASSIGN(fresh, read_password_file(path));
  }
  notice << "The initial password of the default accounts is in " << path.string() << "\n";
  return fresh;
}

}  // namespace tidemarrow
