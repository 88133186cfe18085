#include <gtest/gtest.h>

#include "support/temp_dir.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "auth/passwords.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

TEST(PasswordHash, IsSha256OfSaltThenPasswordInLowerCaseHex) {
  EXPECT_EQ(hash_password("0b6e2f4c-1d5a-4c3e-9f7a-2b8d6e4f1a3c", "password"),
            "b06fa3c082762520484b888b823db2122e43cb60e3dd080ef128e1a1f436c627");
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
  EXPECT_FALSE(password_matches(salt, upper, "password"));
  EXPECT_FALSE(password_matches(salt, "", "password"));
  EXPECT_FALSE(password_matches(salt, hash.substr(0, 63), "password"));
}

class InitialPasswordTest : public ::testing::Test {
 protected:
  InitialPasswordTest() {
    folder_ = fs::temp_directory_path() /
              ("tidemarrow-pw-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~InitialPasswordTest() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(InitialPasswordTest, TheSettingWinsAndWritesNothing) {
  std::ostringstream notice;
  auto pw = initial_password(std::string("from-the-setting"), folder_, notice);
  ASSERT_TRUE(pw.ok());
  EXPECT_EQ(*pw, "from-the-setting");
  EXPECT_EQ(notice.str(), "");
  EXPECT_FALSE(fs::exists(folder_ / "initial-password"));
}

TEST_F(InitialPasswordTest, WithoutTheSettingARandomOneIsWrittenAndOnlyItsPathPrinted) {
  for (const std::optional<std::string>& setting : {std::optional<std::string>{}, std::optional<std::string>("")}) {
    fs::remove(folder_ / "initial-password");
    std::ostringstream notice;
    auto pw = initial_password(setting, folder_, notice);
    ASSERT_TRUE(pw.ok()) << pw.error_text();
    EXPECT_EQ(pw->size(), 24u);
    EXPECT_EQ(read_file(folder_ / "initial-password"), *pw + "\n");
    struct stat st {};
    ASSERT_EQ(::stat((folder_ / "initial-password").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(notice.str().find((folder_ / "initial-password").string()), std::string::npos);
    EXPECT_EQ(notice.str().find(*pw), std::string::npos);
  }
}

TEST_F(InitialPasswordTest, AFileAlreadyThereIsReadBackNotReplaced) {
  std::ostringstream notice;
  auto first = initial_password(std::nullopt, folder_, notice);
  auto second = initial_password(std::nullopt, folder_, notice);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, *second);

  std::ofstream(folder_ / "initial-password") << "\n";
  EXPECT_FALSE(initial_password(std::nullopt, folder_, notice).ok());
  EXPECT_FALSE(initial_password(std::nullopt, folder_ / "missing", notice).ok());
}

}  // namespace
}  // namespace tidemarrow
