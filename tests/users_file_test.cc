#include <gtest/gtest.h>

#include "support/temp_dir.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "auth/passwords.hh"
#include "auth/users_file.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

const std::vector<DefaultAccount> kDefaults = {
    {"assignee-1", "Ana", "/avatars/ana.jpg"},
    {"assignee-3", "Bruno", "/avatars/bruno.jpg"},
    {"assignee-2", "Carla", "/avatars/carla.jpg"},
};

class UsersFileTest : public ::testing::Test {
 protected:
  UsersFileTest() {
    folder_ = fs::temp_directory_path() /
              ("tidemarrow-users-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = users_file_path_for(folder_ / "tidemarrow.db");
  }
  ~UsersFileTest() override { fs::remove_all(folder_); }

  // Each login gets "first-start-" + login.
  InitialPasswordSource password_source() {
    return [this](const std::vector<std::string>& logins) -> Result<InitialPasswords> {
      ++password_asks_;
      InitialPasswords passwords;
      for (const std::string& login : logins) passwords[login] = "first-start-" + login;
      return passwords;
    };
  }

  fs::path folder_;
  fs::path path_;
  int password_asks_ = 0;
};

std::string account_text(const std::string& name, const std::string& id, const StoredUser& stored) {
  return "    {\n"
         "      \"login\": \"" + name + "\",\n"
         "      \"displayName\": \"" + name + "\",\n"
         "      \"assigneeId\": \"" + id + "\",\n"
         "      \"avatarUrl\": \"/avatars/" + [&] { std::string n = name; n[0] = static_cast<char>(std::tolower(n[0])); return n; }() + ".jpg\",\n"
         "      \"salt\": \"" + stored.salt + "\",\n"
         "      \"hash\": \"" + stored.hash + "\",\n"
         "      \"showHours\": false\n"
         "    }";
}

TEST_F(UsersFileTest, SeedingWritesTheThreeDefaultAccountsSignedOut) {
  auto state = seed_default_users(path_, kDefaults, password_source());
  ASSERT_TRUE(state.ok()) << state.error_text();
  EXPECT_EQ((*state)->users_path(), path_);
  EXPECT_EQ(password_asks_, 1);

  auto file = read_users_file(path_);
  ASSERT_TRUE(file.ok()) << file.error_text();
  ASSERT_EQ(file->users.size(), 3u);
  for (const StoredUser& u : file->users) {
    EXPECT_EQ(u.salt.size(), 36u);
    EXPECT_EQ(u.salt[14], '4');  // a version 4 UUID
    // Each account has its own password, stored as an Argon2id hash.
    EXPECT_EQ(u.hash.rfind("$argon2id$", 0), 0u) << u.hash;
    EXPECT_TRUE(password_matches(u.salt, u.hash, "first-start-" + u.login)) << u.login;
    for (const StoredUser& other : file->users) {
      if (other.login != u.login) {
        EXPECT_FALSE(password_matches(u.salt, u.hash, "first-start-" + other.login));
      }
    }
  }
  EXPECT_NE(file->users[0].salt, file->users[1].salt);
  EXPECT_NE(file->users[0].hash, file->users[1].hash);

  const std::string expected = "{\n  \"users\": [\n" + account_text("Ana", "assignee-1", file->users[0]) + ",\n" +
                               account_text("Bruno", "assignee-3", file->users[1]) + ",\n" +
                               account_text("Carla", "assignee-2", file->users[2]) +
                               "\n  ],\n  \"session\": null\n}";
  EXPECT_EQ(read_file(path_), expected);
  EXPECT_EQ(mode_of(path_), 0600u);
  EXPECT_FALSE(fs::exists(folder_ / "users.json.tmp"));
}

TEST_F(UsersFileTest, AnExistingFileIsNeverReplaced) {
  write_file(path_, R"({"users":[],"session":"ana"})");
  auto state = seed_default_users(path_, kDefaults, password_source());
  ASSERT_TRUE(state.ok()) << state.error_text();
  EXPECT_EQ(read_file(path_), R"({"users":[],"session":"ana"})");
  EXPECT_EQ(password_asks_, 0);
}

TEST_F(UsersFileTest, AnExistingFileThatDoesNotReadIsAnErrorAndLeftUntouched) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\n  \"users\": [],\n  \"users\": []\n}", "duplicate field `users` at line 3 column 9"},
      {R"({"users":[{"login":"a","login":"b"}]})", "duplicate field `login` at line 1 column 30"},
      {R"({"users":[{"login":"a","displayName":"A","assigneeId":"x","avatarUrl":null,"salt":"s","hash":"h"}]})",
       "invalid type: null, expected a string at line 1 column 74"},
      {R"({"session":null})", "missing field `users` at line 1 column 16"},
      {"{\"users\":[]} x", "trailing characters at line 1 column 14"},
      {"{\"users\":[],\"session\":\"\xFF\"}", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    write_file(path_, c.text);
    auto state = seed_default_users(path_, kDefaults, password_source());
    ASSERT_FALSE(state.ok()) << c.text;
    EXPECT_EQ(state.error_text(), c.error) << c.text;
    EXPECT_EQ(read_file(path_), c.text);
  }
  EXPECT_EQ(password_asks_, 0);

  fs::remove(path_);
  fs::create_directory(path_);  // exists, but is no file
  EXPECT_EQ(seed_default_users(path_, kDefaults, password_source()).error_text(), "Is a directory");
}

TEST_F(UsersFileTest, SeedingStopsWhenTheInitialPasswordCannotBeHad) {
  auto state = seed_default_users(path_, kDefaults, [](const std::vector<std::string>&) -> Result<InitialPasswords> {
    return make_error("no password");
  });
  EXPECT_EQ(state.error_text(), "no password");
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(UsersFileTest, ReadingIsStrictButSkipsUnknownMembers) {
  write_file(path_, R"( {"users":[{"login":"a","displayName":"A","assigneeId":"x","avatarUrl":"","salt":"s",)"
                    R"("hash":"h","extra":{"deep":[1]}}],"note":1}
)");
  auto file = read_users_file(path_);
  ASSERT_TRUE(file.ok()) << file.error_text();
  EXPECT_EQ(file->session, std::nullopt);  // missing reads as signed out
  ASSERT_EQ(file->users.size(), 1u);
  EXPECT_FALSE(file->users[0].show_hours);  // missing reads as false

  // The next write drops the unknown members and adds "session": null.
  ASSERT_TRUE(write_users_file(path_, *file).ok());
  EXPECT_EQ(read_file(path_),
            "{\n  \"users\": [\n    {\n      \"login\": \"a\",\n      \"displayName\": \"A\",\n"
            "      \"assigneeId\": \"x\",\n      \"avatarUrl\": \"\",\n      \"salt\": \"s\",\n"
            "      \"hash\": \"h\",\n      \"showHours\": false\n    }\n  ],\n  \"session\": null\n}");

  EXPECT_EQ(read_users_file(folder_ / "absent.json").error_text(), "No such file or directory");
}

TEST_F(UsersFileTest, WritesRoundTripAndReplaceTheWholeFile) {
  UsersFile file;
  EXPECT_EQ(users_file_text(file), "{\n  \"users\": [],\n  \"session\": null\n}");
  file.users.push_back(new_stored_user("Zoë \"Z\"", "Zoë", "assignee-9", "data:image/png;base64,AA==", "pw"));
  file.users.back().show_hours = true;
  file.session = "Zoë \"Z\"";
  write_file(folder_ / "users.json.tmp", "left over");
  ::chmod((folder_ / "users.json.tmp").c_str(), 0644);

  ASSERT_TRUE(write_users_file(path_, file).ok());
  EXPECT_EQ(mode_of(path_), 0600u);
  EXPECT_FALSE(fs::exists(folder_ / "users.json.tmp"));
  auto back = read_users_file(path_);
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(*back, file);
  EXPECT_NE(read_file(path_).find("\"session\": \"Zoë \\\"Z\\\"\"\n}"), std::string::npos);

  // A write that cannot happen leaves the old file.
  const std::string before = read_file(path_);
  EXPECT_FALSE(write_users_file(folder_ / "no-folder" / "users.json", file).ok());
  EXPECT_EQ(read_file(path_), before);
}

TEST(AuthState, AnExceptionInsideTheLockPoisonsItForGood) {
  AuthState state("users.json");
  EXPECT_EQ(state.with_lock([](const fs::path& p) -> Result<std::string> { return p.string(); }).value(),
            "users.json");
  EXPECT_THROW(state.with_lock([](const fs::path&) -> Status { throw std::runtime_error("inside"); }),
               std::runtime_error);
  EXPECT_EQ(state.with_lock([](const fs::path&) -> Status { return {}; }).error_text(),
            "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace tidemarrow
