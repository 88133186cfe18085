#include "auth/passwords.hh"

#include "base/file_io.hh"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>

namespace tidemarrow {
namespace {

// The wider prefix selects the library's check, the narrower one tells whether a hash is already
// of the wanted kind. A "$argon2i$" string is therefore verified by the library and then marked
// for upgrade.
constexpr std::string_view kArgon2Prefix = "$argon2";
constexpr std::string_view kArgon2idPrefix = "$argon2id$";
constexpr std::string_view kLineSeparator = ": ";

struct Limits {
  unsigned long long ops;
  std::size_t mem;
};

// Interactive: about a tenth of a second and 64 MiB per hash.
Limits limits_of(HashCost cost) {
  if (cost == HashCost::Minimal) return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

bool sodium_ready() {
  // The static runs sodium_init once per process, and its outcome, failure included, is kept. A
  // return of 1 means already initialised, hence the test for >= 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string system_error_text(int error) { return std::system_category().message(error); }

// 144 random bits as 24 characters of the URL-safe base-64 alphabet (no
// blank and no colon, so a "login: password" line splits at its last ": ").
Result<std::string> random_password() {
  // The size must stay a multiple of 3, because the loop below takes three bytes at a time: 18
  // bytes give 6 groups of 4 characters.
  std::array<unsigned char, 18> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return make_error("the system random source failed");
  }
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve(24);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes form one 24-bit number, read out six bits at a time from the top. Bytes 0x00
    // 0x10 0x83 give the indexes 0, 1, 2, 3, so "ABCD".
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 0x3F];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return out;
}

// OPENSSL_cleanse is used because a plain memset of memory about to be freed may be optimised
// away. The string keeps its length, now filled with zero bytes.
void wipe(std::string& secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

std::string file_text_of(const std::vector<std::string>& logins, const InitialPasswords& passwords) {
  std::string text;
  for (const std::string& login : logins) {
    text += login;
    text += kLineSeparator;
    // at() throws for a login without a password, so the map must cover every login passed in.
    text += passwords.at(login);
    text += '\n';
  }
  return text;
}

// "login: password" lines; a single line without a separator is the older
// shared password of every login.
Result<InitialPasswords> parse_password_file(const std::filesystem::path& path, const std::string& text,
                                             const std::vector<std::string>& logins) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Drops the carriage return of a file saved with CRLF line ends, which would otherwise become
    // part of the password.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (lines.empty()) return make_error(path.string() + " holds no password");
  InitialPasswords passwords;
  if (lines.size() == 1 && lines[0].find(kLineSeparator) == std::string_view::npos) {
    for (const std::string& login : logins) passwords[login] = std::string(lines[0]);
    return passwords;
  }
  for (std::string_view line : lines) {
    const std::size_t at = line.rfind(kLineSeparator);
    // Lines without a separator, a login or a password are skipped rather than refused; a login
    // lost this way is reported by the check below.
    if (at == std::string_view::npos || at == 0 || at + kLineSeparator.size() == line.size()) continue;
    // emplace keeps the first entry when a login is listed twice.
    passwords.emplace(std::string(line.substr(0, at)), std::string(line.substr(at + kLineSeparator.size())));
  }
  for (const std::string& login : logins) {
    if (!passwords.contains(login)) return make_error(path.string() + " lists no initial password for " + login);
  }
  return passwords;
}

// Creates the file only when it does not exist yet.
Result<bool> create_password_file(const std::filesystem::path& path, std::string& text) {
  // O_EXCL makes the existence check and the creation one step, so of two processes starting
  // together only one writes its passwords and the other gets false.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return make_error(system_error_text(errno));
  }
  int error = write_all(fd, text);
  // The file is the lasting record of the generated passwords, so it is flushed to disk before
  // success is reported.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  // A partly written file is removed, or the next start would find it and read it back as
  // complete.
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
    // The high half of the byte comes first: 0xA5 becomes "a5".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

Result<std::string> slow_password_hash(std::string_view password, HashCost cost) {
  if (!sodium_ready()) return make_error("the password hash library could not start");
  const Limits limits = limits_of(cost);
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), limits.ops, limits.mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return make_error("not enough memory to hash a password");
  }
  // Building from the pointer stops at the first NUL, so the unused rest of the buffer stays out
  // of the stored text.
  return std::string(out.data());
}

bool password_matches(std::string_view salt, std::string_view stored_hash, std::string_view password) {
  if (stored_hash.starts_with(kArgon2Prefix)) {
    // The library wants the stored text NUL-terminated and shorter than its
    // own maximum; it compares in constant time itself.
    if (stored_hash.size() >= crypto_pwhash_STRBYTES || !sodium_ready()) return false;
    // A string_view need not end in NUL, so the library gets a copy that does.
    const std::string stored(stored_hash);
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
  }
  const std::string typed = hash_password(salt, password);
  // The lengths are no secret: a well-formed hash always has 64 digits.
  if (typed.empty() || typed.size() != stored_hash.size()) return false;
  return CRYPTO_memcmp(typed.data(), stored_hash.data(), typed.size()) == 0;
}

bool hash_needs_upgrade(std::string_view stored_hash, HashCost cost) {
  if (!stored_hash.starts_with(kArgon2idPrefix) || stored_hash.size() >= crypto_pwhash_STRBYTES) return true;
  const std::string stored(stored_hash);
  const Limits limits = limits_of(cost);
  // The library answers 1 for other limits and -1 for a string it cannot parse; both count as
  // needing an upgrade.
  return crypto_pwhash_argon2id_str_needs_rehash(stored.c_str(), limits.ops, limits.mem) != 0;
}

void spend_one_verification(std::string_view password, HashCost cost) {
  // One stand-in hash per cost, made at first use.
  struct Dummy {
    std::once_flag made;
    std::string hash;
  };
  static Dummy dummies[2];
  // Each cost needs its own hash because verification takes its limits from the hash text, not
  // from an argument.
  Dummy& dummy = dummies[cost == HashCost::Minimal ? 1 : 0];
  // call_once lets simultaneous first callers share one hash: one makes it and the others wait.
  std::call_once(dummy.made, [&] {
    Result<std::string> secret = random_password();
    if (!secret.ok()) return;
    Result<std::string> hash = slow_password_hash(secret.value(), cost);
    wipe(secret.value());
    if (hash.ok()) dummy.hash = std::move(hash).value();
  });
  // Only the time it takes counts: the answer is never a match.
  if (!dummy.hash.empty() && crypto_pwhash_str_verify(dummy.hash.c_str(), password.data(), password.size()) == 0) return;
}

Result<InitialPasswords> initial_passwords(const std::optional<std::string>& from_setting,
                                           const std::vector<std::string>& logins,
                                           const std::filesystem::path& data_dir, std::ostream& notice) {
  InitialPasswords passwords;
  // A non-empty setting returns here, before the data folder is touched or the notice printed.
  if (from_setting && !from_setting->empty()) {
    for (const std::string& login : logins) passwords[login] = *from_setting;
    return passwords;
  }
  const std::filesystem::path path = data_dir / kInitialPasswordFile;
  for (const std::string& login : logins) {
    // Passwords are generated before it is known whether they are needed; the attempt to create
    // the file decides that, and they are dropped if it already exists.
    TRY_ASSIGN(passwords[login], random_password());
  }
  std::string text = file_text_of(logins, passwords);
  Result<bool> created = create_password_file(path, text);
  // Wiped before the result is examined, so the failure path clears the text too.
  wipe(text);
  if (!created.ok()) return created.error();
  if (!created.value()) {
    for (auto& [login, password] : passwords) wipe(password);
    std::string existing;
    if (const int error = read_whole_file(path, existing); error != 0) return make_error(system_error_text(error));
    Result<InitialPasswords> read = parse_password_file(path, existing, logins);
    wipe(existing);
    if (!read.ok()) return read.error();
    passwords = std::move(read).value();
  }
  // Reached for a new file and for one read back alike.
  notice << "The initial passwords of the default accounts are in " << path.string() << "\n";
  return passwords;
}

}  // namespace tidemarrow
