/*
 * Checks how passwords are hashed, verified and first handed out. hash_password gives the salted
 * SHA-256 form and slow_password_hash the Argon2id form; password_matches accepts both, and
 * hash_needs_upgrade tells which stored hashes are due for replacement. The second half runs
 * initial_passwords against a temporary folder. There the choice goes in order: a non-empty
 * setting wins, then an existing initial-password file, and otherwise new random passwords are
 * written to that file.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sodium.h>

#include "auth/passwords.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

TEST(PasswordHash, IsSha256OfSaltThenPasswordInLowerCaseHex) {
  EXPECT_EQ(hash_password("0b6e2f4c-1d5a-4c3e-9f7a-2b8d6e4f1a3c", "password"),
            "b06fa3c082762520484b888b823db2122e43cb60e3dd080ef128e1a1f436c627");
  // Salt and password are spelled as UTF-8 bytes, so the expected digest doesn't depend on how the
  // compiler reads this source.
  EXPECT_EQ(hash_password("s\xC3\xA9\xCE\xBB", "p\xC3\xA4ssw\xC3\xB6rd"),
            "f61a2bad09eaf3a3cf20a0a1704adc2d5fdc01b783ba06c45af10fef1a36f445");
}

TEST(PasswordHash, MatchesOnlyTheExactStoredText) {
  const std::string salt = "0b6e2f4c-1d5a-4c3e-9f7a-2b8d6e4f1a3c";
  const std::string hash = hash_password(salt, "password");
  EXPECT_TRUE(password_matches(salt, hash, "password"));
  EXPECT_FALSE(password_matches(salt, hash, "Password"));
  EXPECT_FALSE(password_matches(salt, hash, "password "));
  EXPECT_FALSE(password_matches("other-salt", hash, "password"));
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  // The hex text is compared as it stands, so the same digest in upper case is no match.
  EXPECT_FALSE(password_matches(salt, upper, "password"));
  EXPECT_FALSE(password_matches(salt, "", "password"));
  // One digit short of the full 64: a correct beginning must not be enough.
  EXPECT_FALSE(password_matches(salt, hash.substr(0, 63), "password"));
}

TEST(SlowPasswordHash, IsArgon2idWithItsOwnSaltAndMatchesOnlyItsPassword) {
  const Result<std::string> first = slow_password_hash("password");
  const Result<std::string> second = slow_password_hash("password");
  ASSERT_TRUE(first.ok() && second.ok());
  // An Argon2 string carries its own settings: version 19, 65536 KiB of memory, two passes, one
  // lane. Searching backwards from position 0 can only match at the start, so this is a prefix
  // test.
  EXPECT_EQ(first->rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << *first;
  EXPECT_NE(*first, *second);  // a fresh salt each time
  // The account's own salt plays no part in an Argon2id hash.
  EXPECT_TRUE(password_matches("any-salt", *first, "password"));
  EXPECT_TRUE(password_matches("", *second, "password"));
  EXPECT_FALSE(password_matches("any-salt", *first, "Password"));
  EXPECT_FALSE(password_matches("any-salt", *first, ""));
  EXPECT_FALSE(password_matches("any-salt", first->substr(0, first->size() - 1), "password"));
  // A known prefix followed by text that can't be parsed counts as no match, not as a crash or an
  // error.
  EXPECT_FALSE(password_matches("any-salt", "$argon2id$garbage", "password"));
}

TEST(SlowPasswordHash, OnlyACurrentArgon2idHashNeedsNoUpgrade) {
  const std::string salt = "0b6e2f4c-1d5a-4c3e-9f7a-2b8d6e4f1a3c";
  EXPECT_TRUE(hash_needs_upgrade(hash_password(salt, "password")));
  EXPECT_FALSE(hash_needs_upgrade(slow_password_hash("password").value()));
  // Weaker limits than the interactive ones, or the older Argon2i, are upgraded too.
  ASSERT_GE(sodium_init(), 0);
  // The constant includes the closing zero byte, so the buffer can be read as a C string
  // afterwards.
  char weak[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str_alg(weak, "password", 8, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                                  crypto_pwhash_ALG_ARGON2ID13),
            0);
  // A hash due for an upgrade must still verify, or its owner could no longer sign in.
  EXPECT_TRUE(password_matches(salt, weak, "password"));
  EXPECT_TRUE(hash_needs_upgrade(weak));
  char older[crypto_pwhash_STRBYTES];
  // Argon2i has a higher minimum number of passes than Argon2id, so it needs its own constant
  // here.
  ASSERT_EQ(crypto_pwhash_str_alg(older, "password", 8, crypto_pwhash_argon2i_OPSLIMIT_MIN,
                                  crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2I13),
            0);
  EXPECT_TRUE(password_matches(salt, older, "password"));
  EXPECT_TRUE(hash_needs_upgrade(older));
}

// Gives each test an empty folder, three fixed logins and a stream that catches what
// initial_passwords tells the operator.
class InitialPasswordTest : public ::testing::Test {
 protected:
  InitialPasswordTest() {
    // The process id and test name keep tests that run at the same time out of each other's
    // folder.
    folder_ = fs::temp_directory_path() /
              ("tidemarrow-pw-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run that ended early may have left under the same name.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~InitialPasswordTest() override { fs::remove_all(folder_); }
  Result<InitialPasswords> passwords(const std::optional<std::string>& setting, const fs::path& dir) {
    return initial_passwords(setting, logins_, dir, notice_);
  }
  fs::path folder_;
  const std::vector<std::string> logins_{"Ana", "Bruno", "Carla"};
  std::ostringstream notice_;
};

TEST_F(InitialPasswordTest, TheSettingHoldsForEveryLoginAndWritesNothing) {
  auto pw = passwords(std::string("from-the-setting"), folder_);
  ASSERT_TRUE(pw.ok());
  EXPECT_EQ(*pw, (InitialPasswords{{"Ana", "from-the-setting"}, {"Bruno", "from-the-setting"},
                                   {"Carla", "from-the-setting"}}));
  EXPECT_EQ(notice_.str(), "");
  // With a setting there is nothing to tell the operator, so neither a notice nor a file appears.
  EXPECT_FALSE(fs::exists(folder_ / "initial-password"));
}

TEST_F(InitialPasswordTest, WithoutTheSettingEachLoginGetsItsOwnRandomOneListedInTheFile) {
  // An empty setting counts as no setting; it must not become an empty password.
  for (const std::optional<std::string>& setting : {std::optional<std::string>{}, std::optional<std::string>("")}) {
    // Without this the second round would read back the passwords of the first instead of making
    // new ones.
    fs::remove(folder_ / "initial-password");
    notice_.str("");
    auto pw = passwords(setting, folder_);
    ASSERT_TRUE(pw.ok()) << pw.error_text();
    ASSERT_EQ(pw->size(), 3u);
    const std::string ana = pw->at("Ana"), bruno = pw->at("Bruno"), carla = pw->at("Carla");
    for (const std::string& one : {ana, bruno, carla}) EXPECT_EQ(one.size(), 24u);
    EXPECT_NE(ana, bruno);
    EXPECT_NE(bruno, carla);
    EXPECT_NE(ana, carla);
    EXPECT_EQ(read_file(folder_ / "initial-password"),
              "Ana: " + ana + "\nBruno: " + bruno + "\nCarla: " + carla + "\n");
    struct stat st {};
    ASSERT_EQ(::stat((folder_ / "initial-password").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must let the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(notice_.str().find((folder_ / "initial-password").string()), std::string::npos);
    // The notice says where the file is but must not repeat a password, since notices may end up
    // in logs.
    for (const std::string& one : {ana, bruno, carla}) EXPECT_EQ(notice_.str().find(one), std::string::npos);
  }
}

TEST_F(InitialPasswordTest, AFileAlreadyThereIsReadBackNotReplaced) {
  auto first = passwords(std::nullopt, folder_);
  auto second = passwords(std::nullopt, folder_);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, *second);

  // File texts and what reading them gives. The second has CRLF, a blank line, another order and
  // no final line break, and still reads. The third lacks Carla, which is an error rather than a
  // partial result.
  const struct {
    std::string text;
    std::optional<InitialPasswords> read;  // nullopt: an error
  } cases[] = {
      // The older form: one password shared by every login.
      {"shared-one\n", InitialPasswords{{"Ana", "shared-one"}, {"Bruno", "shared-one"}, {"Carla", "shared-one"}}},
      {"Carla: c-pw\r\nAna: a-pw\n\nBruno: b-pw", InitialPasswords{{"Ana", "a-pw"}, {"Bruno", "b-pw"}, {"Carla", "c-pw"}}},
      {"Ana: a-pw\nBruno: b-pw\n", std::nullopt},
      {"\n", std::nullopt},
      {"", std::nullopt},
  };
  // The stream that writes each text is a temporary, so the file is flushed and closed before it
  // is read.
  for (const auto& c : cases) {
    { std::ofstream(folder_ / "initial-password", std::ios::trunc) << c.text; }
    auto pw = passwords(std::nullopt, folder_);
    ASSERT_EQ(pw.ok(), c.read.has_value()) << c.text;
    if (c.read) {
      EXPECT_EQ(*pw, *c.read) << c.text;
    }
    // The file is left as it was even when it can't be used, so a damaged one is never overwritten
    // with new passwords.
    EXPECT_EQ(read_file(folder_ / "initial-password"), c.text);
  }
  // The folder itself is not created on demand.
  EXPECT_FALSE(passwords(std::nullopt, folder_ / "missing").ok());
}

}  // namespace
}  // namespace tidemarrow
