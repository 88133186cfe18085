/*
 * Finds or makes the key that seals the Asana token. Where the keyring may be used it is asked
 * first, and the key file in the data folder is the fallback for both reading and saving. Lookups
 * create nothing; key_for_saving makes a key when it finds none. The keyring helpers tell "no
 * answer" from "no key", because a new key goes into the keyring just in the second case.
 */
#include "asana/token_key_store.hh"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sodium.h>
#include <unistd.h>

#include "asana/secret_api.hh"
#include "base/file_io.hh"

namespace tidemarrow::asana {
namespace {

// The schema name and the "data-folder" attribute identify the entry, so each data folder has its
// own key. Changing either would leave keys already stored unfound. The attribute list ends at the
// null name.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "app.tidemarrow.AsanaTokenKey",
      SECRET_SCHEMA_NONE,
      {{"data-folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The keyring takes the secret as a C string, and raw key bytes may contain a zero that would cut
// it short. A 32-byte key becomes 44 characters.
std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::string> from_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// nothing: no keyring answered; an empty text: it answered without a key.
std::optional<std::string> keyring_lookup(const std::string& folder) {
  const Result<SecretApi>& secret = secret_api();
  if (!secret.ok()) return std::nullopt;
  GError* error = nullptr;
  // The attribute pairs are variadic and end with a null pointer; without it the call would read
  // on past its arguments.
  gchar* found = secret->password_lookup_sync(key_schema(), nullptr, &error, "data-folder", folder.c_str(), nullptr);
  if (error != nullptr) {
    secret->error_free(error);
    return std::nullopt;
  }
  // No error and no secret means the keyring works but has no entry, which is reported as an empty
  // text.
  if (found == nullptr) return std::string();
  std::string text(found);
  // The text was copied first, because the secret is libsecret's own allocation and must go back
  // through its own free function.
  secret->password_free(found);
  std::optional<std::string> key = from_base64(text);
  // An entry that does not decode to exactly 32 bytes counts as no key, so the next save may store
  // a new one.
  if (!key || key->size() != kTokenKeyBytes) return std::string();
  return key;
}

bool keyring_store(const std::string& folder, const std::string& key) {
  const Result<SecretApi>& secret = secret_api();
  if (!secret.ok()) return false;
  GError* error = nullptr;
  const std::string encoded = to_base64(key);
  const gboolean stored = secret->password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT,
                                                      "Tidemarrow Asana token key", encoded.c_str(), nullptr, &error,
                                                      "data-folder", folder.c_str(), nullptr);
  if (error != nullptr) secret->error_free(error);
  return stored == TRUE;
}

// The caller must have run sodium_init; key_for_saving does so before anything else.
std::string fresh_key() {
  std::string key(kTokenKeyBytes, '\0');
  randombytes_buf(key.data(), key.size());
  return key;
}

// Creates the key file only when there is none: a temporary file is
// written and synced, then linked to the name, which fails when another
// call made it first.
Result<std::string> create_key_file(const std::filesystem::path& path) {
  // The temporary file sits in the same folder because a hard link cannot cross file systems.
  // mkstemp writes the chosen name back into temp.
  std::string temp = path.string() + ".new-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return make_error(std::string("Could not keep the Asana key: ") + std::strerror(errno));
  const std::string key = fresh_key();
  // The key is complete and synced before it gets its real name, so other callers do not find a
  // half-written file there.
  int failure = fchmod(fd, 0600) == 0 ? write_all(fd, key) : errno;
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  close(fd);
  // EEXIST is no failure: another call won the race, and its key is the one to use.
  if (failure == 0 && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) failure = errno;
  unlink(temp.c_str());
  if (failure != 0) return make_error(std::string("Could not keep the Asana key: ") + std::strerror(failure));
  // Reads back what is under the name instead of returning the key made here, so both sides of a
  // race seal with the same key.
  std::string stored;
  if (read_whole_file(path, stored) != 0 || stored.size() != kTokenKeyBytes) {
    return make_error("The Asana key file cannot be read");
  }
  return stored;
}

}  // namespace

Keyring keyring_from_environment() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != '\0' ? Keyring::Use : Keyring::None;
}

std::optional<std::string> TokenKeyStore::find_key() const {
  // A keyring that fails or holds no key does not end the search, as the key may have been put in
  // the file while no keyring was available.
  if (keyring_ == Keyring::Use) {
    std::optional<std::string> key = keyring_lookup(data_folder_.string());
    if (key && !key->empty()) return key;
  }
  std::string stored;
  if (read_whole_file(key_file(), stored) != 0 || stored.size() != kTokenKeyBytes) return std::nullopt;
  return stored;
}

Result<std::string> TokenKeyStore::key_for_saving() const {
  if (sodium_init() < 0) return make_error("The token cannot be protected on this system");
  if (keyring_ == Keyring::Use) {
    std::optional<std::string> key = keyring_lookup(data_folder_.string());
    if (key && !key->empty()) return *key;
    // A keyring that gave no answer is skipped here, since it may hold a key that could not be
    // seen.
    if (key) {
      // The keyring answers and holds no key yet.
      std::string made = fresh_key();
      // The new key is returned only once it is stored. Otherwise it is dropped and the key file
      // is used, so no token is sealed with a key nobody kept.
      if (keyring_store(data_folder_.string(), made)) return made;
    }
  }
  std::string stored;
  const int failure = read_whole_file(key_file(), stored);
  if (failure == 0) {
    // One that exists but is not a key is never replaced.
    if (stored.size() != kTokenKeyBytes) return make_error("The Asana key file is damaged");
    return stored;
  }
  // Only a missing file leads to a new key. Other errors, such as denied access, may hide a key
  // that is still needed.
  if (failure != ENOENT) return make_error(std::string("The Asana key file cannot be read: ") + std::strerror(failure));
  return create_key_file(key_file());
}

}  // namespace tidemarrow::asana
