/*
 * Starts the application core in temporary folders and checks what start-up leaves there and how
 * it fails: the accounts file, generated passwords, the database and its backups, the notices and
 * the clock. Tests of a start call start() and look at its result, or take a TestApp where the
 * start is meant to succeed. The helpers read the accounts file as plain text, so its exact layout
 * is under test too. Where a test calls start() twice, the first core is gone before the second
 * begins. The environment tests at the end change process-wide variables, which their fixture
 * saves and puts back.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/system_clock.hh"
#include "app/keep_awake_state.hh"
#include "app/setup.hh"
#include "asana/asana_state.hh"
#include "auth/passwords.hh"
#include "auth/users_file.hh"
#include "store/database_location.hh"
#include "support/app_fixture.hh"
#include "support/read_only_folder.hh"
#include "support/temp_dir.hh"
#include "timeline/math/calendar/calendar.hh"

namespace tidemarrow {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempDir;
using testing::test_setup_options;
using testing::write_file;

// Written here from the definition, not through the program's own helper.
std::string sha256_hex(const std::string& bytes) {
  // Room for the longest digest OpenSSL makes; for SHA-256 the call sets length to 32, which gives
  // 64 hex characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so a byte 0x0b becomes "0b". The bytes are unsigned, which keeps both
    // indexes within 0 to 15.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

// Salts in file order. The pattern wants one space after the colon, as the program writes it, and
// exactly 36 lowercase hex digits or dashes.
std::vector<std::string> salts_in(const std::string& text) {
  std::vector<std::string> salts;
  const std::regex salt("\"salt\": \"([0-9a-f-]{36})\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), salt); it != std::sregex_iterator(); ++it) {
    salts.push_back((*it)[1]);
  }
  return salts;
}

// Hashes in file order, whatever their format, since the match runs to the next quote. Like
// salts_in(), it finds nothing in JSON written without a space after the colon.
std::vector<std::string> hashes_in(const std::string& text) {
  std::vector<std::string> hashes;
  const std::regex hash("\"hash\": \"([^\"]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), hash); it != std::sregex_iterator(); ++it) {
    hashes.push_back((*it)[1]);
  }
  return hashes;
}

// One account as the program lays it out, without a trailing comma or newline: the caller joins
// the entries. Login and display name are the same for the default accounts.
std::string expected_account(const std::string& name, const std::string& id, const std::string& avatar,
                             const std::string& salt, const std::string& hash) {
  return "    {\n"
         "      \"login\": \"" + name + "\",\n"
         "      \"displayName\": \"" + name + "\",\n"
         "      \"assigneeId\": \"" + id + "\",\n"
         "      \"avatarUrl\": \"" + avatar + "\",\n"
         "      \"salt\": \"" + salt + "\",\n"
         "      \"hash\": \"" + hash + "\",\n"
         "      \"showHours\": false\n"
         "    }";
}

// Starts a core on dir. A password of nullopt means none is configured, so start-up has to
// generate them. The resource folder is overwritten even when none is given, so a bundled database
// comes into play only where a test names its folder.
Result<std::unique_ptr<AppCore>> start(const fs::path& dir, std::ostream& notices,
                                       std::optional<std::string> password = std::string("pw"),
                                       std::optional<fs::path> resources = std::nullopt) {
  SetupOptions options = test_setup_options(dir, notices, std::move(password));
  options.resource_dir = std::move(resources);
  return setup_app(options);
}

// Salts and hashes differ from start to start, so they are taken from the file and put back into
// the expected text; everything else must match byte for byte.
TEST(SetupTest, FirstStartWritesTheThreeDefaultAccountsSignedOut) {
  testing::TestApp app("first start pass");
  const std::string text = app.users_file_text();
  const std::vector<std::string> salts = salts_in(text);
  ASSERT_EQ(salts.size(), 3u) << text;
  EXPECT_NE(salts[0], salts[1]);
  // The configured password, as a slow hash of its own for each account.
  const std::vector<std::string> hashes = hashes_in(text);
  // The count is asserted before the loop, which indexes both lists up to 2.
  ASSERT_EQ(hashes.size(), 3u) << text;
  for (std::size_t i = 0; i < 3; ++i) {
    // A search backwards from position 0 can only match at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(hashes[i].rfind("$argon2id$", 0), 0u) << hashes[i];
    EXPECT_TRUE(password_matches(salts[i], hashes[i], "first start pass")) << i;
  }
  // The password is the same for the three accounts; their hashes still differ because each has
  // its own salt.
  EXPECT_NE(hashes[0], hashes[1]);
  const std::string expected = "{\n  \"users\": [\n" +
                               expected_account("Ana", "assignee-1", "/avatars/ana.jpg", salts[0], hashes[0]) +
                               ",\n" +
                               expected_account("Bruno", "assignee-3", "/avatars/bruno.jpg", salts[1], hashes[1]) +
                               ",\n" +
                               expected_account("Carla", "assignee-2", "/avatars/carla.jpg", salts[2], hashes[2]) +
                               "\n  ],\n  \"session\": null\n}";
  // Comparing the whole text also fixes the order of the accounts, Ana, Bruno, Carla, which is not
  // the order of their ids: Bruno is assignee-3 and Carla assignee-2.
  EXPECT_EQ(text, expected);
  EXPECT_EQ(testing::file_mode(app.dir() / "users.json"), 0600);
  EXPECT_EQ(app.core().local_person(), "");
  // A configured password is neither printed nor written anywhere else.
  EXPECT_EQ(app.notices().find("first start pass"), std::string::npos);
  EXPECT_FALSE(fs::exists(app.dir() / "initial-password"));
}

TEST(SetupTest, WithoutAConfiguredPasswordOneIsGeneratedIntoAPrivateFile) {
  TempDir dir;
  std::ostringstream notices;
  auto core = start(dir.path(), notices, std::nullopt);
  ASSERT_TRUE(core.ok()) << core.error_text();
  const fs::path file = dir / "initial-password";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(testing::file_mode(file), 0600);
  // One line per account, each with its own password.
  const std::string lines = read_text_file(file);
  // A generated password is 24 characters long, made of letters, digits, underscores and dashes.
  const std::regex line("(Ana|Bruno|Carla): ([A-Za-z0-9_-]{24})\n");
  std::map<std::string, std::string> passwords;
  for (auto it = std::sregex_iterator(lines.begin(), lines.end(), line); it != std::sregex_iterator(); ++it) {
    // Keyed by login, so a login listed twice would leave fewer than three entries and fail the
    // count below.
    passwords[(*it)[1]] = (*it)[2];
  }
  ASSERT_EQ(passwords.size(), 3u) << lines;
  EXPECT_NE(passwords["Ana"], passwords["Carla"]);
  // The notices must say where the passwords are, but never show one of them.
  EXPECT_NE(notices.str().find(file.string()), std::string::npos);
  for (const auto& [login, password] : passwords) EXPECT_EQ(notices.str().find(password), std::string::npos);

  // Each account takes its own generated password, and only that.
  const auto login = [&](const std::string& who, const std::string& password) {
    // Signs in through the dispatcher with a fresh desktop context, the same way a command of the
    // desktop arrives.
    return core.value()->dispatcher().call_and_wait(
        "auth_login", dispatch::Arguments::from_json({{"login", who}, {"password", password}}),
        core.value()->local_context());
  };
  EXPECT_TRUE(login("Carla", passwords["Carla"]).ok());
  EXPECT_EQ(login("Bruno", passwords["Carla"]).error_text(), "Wrong email or password");
  EXPECT_TRUE(login("Bruno", passwords["Bruno"]).ok());
}

// An older file holds the plain SHA-256 of the salt followed by the password. Such an account can
// still sign in, and the first success replaces its hash with an Argon2 one.
TEST(SetupTest, AnOlderAccountsFileStillSignsInAndItsHashIsUpgraded) {
  TempDir dir;
  const std::string salt = "0b6e2f4c-1d5a-4c3e-9f7a-2b8d6e4f1a3c";
  // Written without spaces, so hashes_in() finds the hash further down only after the program has
  // written the file again in its own layout.
  write_file(dir / "users.json",
             "{\"users\":[{\"login\":\"Ana\",\"displayName\":\"Ana\",\"assigneeId\":\"assignee-1\","
             "\"avatarUrl\":\"\",\"salt\":\"" + salt + "\",\"hash\":\"" + sha256_hex(salt + "old pass") +
                 "\",\"showHours\":false}],\"session\":null}");
  std::ostringstream notices;
  auto core = start(dir.path(), notices);
  ASSERT_TRUE(core.ok()) << core.error_text();
  const auto login = [&](const std::string& password) {
    // The file says "Ana" and the sign-in "ana": the case of a login does not matter, while that
    // of the password does.
    return core.value()->dispatcher().call_and_wait(
        "auth_login", dispatch::Arguments::from_json({{"login", "ana"}, {"password", password}}),
        core.value()->local_context());
  };
  // A refused sign-in must leave the old hash in place. Replacing it here would store a hash of
  // the wrong password and lock the person out.
  EXPECT_EQ(login("Old pass").error_text(), "Wrong email or password");
  EXPECT_NE(read_text_file(dir / "users.json").find(sha256_hex(salt + "old pass")), std::string::npos);
  ASSERT_TRUE(login("old pass").ok());
  const std::vector<std::string> hashes = hashes_in(read_text_file(dir / "users.json"));
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].rfind("$argon2id$", 0), 0u) << hashes[0];
  // This sign-in is checked against the new hash, which shows that the upgrade kept the same
  // password.
  EXPECT_TRUE(login("old pass").ok());
  EXPECT_EQ(login("Old pass").error_text(), "Wrong email or password");
}

// Each lookup is asserted before it is used, because find() gives a null pointer for a state that
// was not registered.
TEST(SetupTest, RegistersEveryStateWithItsFilesBesideTheDatabase) {
  testing::TestApp app;
  const dispatch::ManagedStates& states = app.core().states();
  ASSERT_NE(states.find<db::DbState>(), nullptr);
  EXPECT_EQ(states.find<db::DbState>()->path(), app.dir() / "tidemarrow.db");
  ASSERT_NE(states.find<AsanaState>(), nullptr);
  EXPECT_EQ(states.find<AsanaState>()->token_path(), app.dir() / "asana.json");
  ASSERT_NE(states.find<KeepAwakeState>(), nullptr);
  EXPECT_FALSE(states.find<KeepAwakeState>()->is_on());
  ASSERT_NE(states.find<AuthState>(), nullptr);
  EXPECT_EQ(states.find<AuthState>()->users_path(), app.dir() / "users.json");
  EXPECT_EQ(testing::file_mode(app.dir().path()), 0700);
}

TEST(SetupTest, TheStoredSessionsPersonBecomesTheSignedInPerson) {
  testing::TestApp app;
  ASSERT_TRUE(app.call("auth_login", R"({"login":"Carla","password":"tide-test-pass"})").ok());
  app.restart();
  EXPECT_EQ(app.core().local_person(), "assignee-2");

  // A session whose account is gone signs nobody in, and stays in the file.
  auto file = read_users_file(app.dir() / "users.json");
  ASSERT_TRUE(file.ok());
  // Carla is the last of the default accounts, so this removes her alone while the stored session
  // goes on naming her.
  file->users.pop_back();
  ASSERT_TRUE(write_users_file(app.dir() / "users.json", *file).ok());
  app.restart();
  EXPECT_EQ(app.core().local_person(), "");
  EXPECT_NE(app.users_file_text().find("\"session\": \"Carla\""), std::string::npos);
}

// Three ways not to read: an empty file, a key given twice, and an account with nothing but a
// login. Start-up must not take any of them for a missing file and write the default accounts over
// it.
TEST(SetupTest, AnAccountsFileThatDoesNotReadStopsStartUpAndIsLeftAlone) {
  for (const std::string& content : {std::string(), std::string("{\"users\": [], \"users\": []}"),
                                    std::string("{\"users\": [{\"login\": \"a\"}]}")}) {
    TempDir dir;
    write_file(dir / "users.json", content);
    std::ostringstream notices;
    auto core = start(dir.path(), notices);
    ASSERT_FALSE(core.ok()) << content;
    EXPECT_FALSE(core.error_text().empty());
    EXPECT_EQ(read_text_file(dir / "users.json"), content);
  }
}

// The first start, on a writable folder, creates the files; the second then meets a complete data
// folder that it cannot write to.
TEST(SetupTest, AReadOnlyDataFolderStopsStartUpSayingSo) {
  TempDir dir;
  {
    std::ostringstream notices;
    ASSERT_TRUE(start(dir.path(), notices).ok());
  }
  const std::string accounts = read_text_file(dir / "users.json");
  testing::ReadOnlyFolder read_only(dir.path());
  // Some users, root for one, can write to a folder whatever its mode says, and then there is
  // nothing to test.
  if (!read_only.made()) GTEST_SKIP() << "this system cannot make a folder read-only for this user";
  std::ostringstream notices;
  auto core = start(dir.path(), notices);
  ASSERT_FALSE(core.ok());
  EXPECT_EQ(core.error_text(), db::read_only_folder_text(dir.path()));
  EXPECT_EQ(read_text_file(dir / "users.json"), accounts);
}

TEST(SetupTest, FailureTextNamesTheSetupHook) {
  EXPECT_EQ(setup_failure_text("boom"), "Failed to setup app: error encountered during setup hook: boom");
}

// SQLite looks for a write-ahead log under the database's own name, so the log has to be renamed
// along with the database. An empty file counts as an empty database, which lets the start go on
// after the renaming.
TEST(SetupTest, ALegacyDatabaseAndItsCompanionsTakeTheCurrentName) {
  TempDir dir;
  write_file(dir / "quenvoral.db", "");
  write_file(dir / "quenvoral.db-wal", "");
  std::ostringstream notices;
  auto core = start(dir.path(), notices);
  ASSERT_TRUE(core.ok()) << core.error_text();
  EXPECT_FALSE(fs::exists(dir / "quenvoral.db"));
  EXPECT_FALSE(fs::exists(dir / "quenvoral.db-wal"));
  EXPECT_TRUE(fs::exists(dir / "tidemarrow.db"));
}

// With a current database already there, renaming the legacy one would overwrite it. The legacy
// content is not a database at all, so the unchanged text also shows that nothing was written into
// it.
TEST(SetupTest, ALegacyDatabaseBesideACurrentOneIsLeftAlone) {
  TempDir dir;
  {
    std::ostringstream notices;
    ASSERT_TRUE(start(dir.path(), notices).ok());
  }
  write_file(dir / "quenvoral.db", "legacy");
  std::ostringstream notices;
  ASSERT_TRUE(start(dir.path(), notices).ok());
  EXPECT_EQ(read_text_file(dir / "quenvoral.db"), "legacy");
}

TEST(SetupTest, TheBundledDatabaseIsCopiedWhenThereIsNoOther) {
  TempDir resources;
  fs::create_directories(resources / "data");
  // The bundled database is made with SQLite directly and holds one table that the program's own
  // schema would not have.
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open((resources / "data" / "timeline.db").c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE bundled_marker (x INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before the start, so that the file is complete when it is copied.
  sqlite3_close(handle);

  TempDir dir;
  std::ostringstream notices;
  auto core = start(dir.path(), notices, std::string("pw"), resources.path());
  ASSERT_TRUE(core.ok()) << core.error_text();
  EXPECT_EQ(testing::file_mode(dir / "tidemarrow.db"), 0600);
  // The marker table answers only if the database came from the bundled file; a newly created one
  // would make the query fail.
  auto held = core.value()->db().lock();
  EXPECT_TRUE(held->execute("SELECT count(*) FROM bundled_marker").ok());
}

TEST(SetupTest, AFailedStartUpBackupIsPrintedAndStartUpGoesOn) {
  TempDir dir;
  {
    std::ostringstream notices;
    ASSERT_TRUE(start(dir.path(), notices).ok());
  }
  fs::remove_all(dir / "backups");
  // A plain file in the folder's place makes the backup fail even for a user whom folder
  // permissions would not stop.
  write_file(dir / "backups", "not a folder");
  std::ostringstream notices;
  auto core = start(dir.path(), notices);
  ASSERT_TRUE(core.ok()) << core.error_text();
  EXPECT_NE(notices.str().find("startup backup failed: "), std::string::npos) << notices.str();
}

TEST(SetupTest, ARestartMakesAStartUpBackup) {
  TempDir dir;
  {
    std::ostringstream notices;
    ASSERT_TRUE(start(dir.path(), notices).ok());
  }
  std::ostringstream notices;
  ASSERT_TRUE(start(dir.path(), notices).ok());
  // Asserted first, since is_empty() throws when the path does not exist.
  ASSERT_TRUE(fs::is_directory(dir / "backups"));
  EXPECT_FALSE(fs::is_empty(dir / "backups"));
}

// The whole text must be a number: spaces, a plus sign or trailing characters give nothing instead
// of a partial value. The last case exceeds 64 bits and is refused, not clamped. Zero is a real
// setting, distinct from none.
TEST(SetupTest, TheFixedClockIsAWholeIntegerOrNothing) {
  const struct {
    const char* text;
    std::optional<ZonedMs> fixed;
  } cases[] = {
      {"1767690000000", ZonedMs(1'767'690'000'000)}, {"-5", ZonedMs(-5)}, {"0", ZonedMs(0)},
      {"", std::nullopt}, {"12x", std::nullopt}, {"1.5", std::nullopt}, {" 7", std::nullopt},
      {"7 ", std::nullopt}, {"+7", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_fixed_now(c.text), c.fixed) << '"' << c.text << '"';
}

TEST(SetupTest, AFixedClockIsTheAppClockOfEveryCall) {
  constexpr ZonedMs kFixed(1'767'690'000'000);
  testing::TestApp app(testing::FixedNow{kFixed});
  EXPECT_EQ(app.core().clock()(), kFixed);
  // Already zoned: a change of the app zone does not move it.
  app.ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})");
  app.ok("set_time_zone", R"({"zone":"Asia/Tokyo"})");
  EXPECT_EQ(app.core().clock()(), kFixed);
  // The clock also travels in the context that commands receive, so they see the same fixed time.
  const dispatch::Context ctx = app.core().local_context();
  ASSERT_TRUE(ctx.clock);
  EXPECT_EQ(ctx.clock(), kFixed);
}

// The app's clock is read between two readings of the system clock in the same zone. Madrid and
// Tokyo are seven or eight hours apart, so a clock still in the previous zone would fall outside
// them.
TEST(SetupTest, WithoutAFixedClockTheAppClockIsTheSystemsInTheAppZone) {
  testing::TestApp app;
  app.ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})");
  for (const char* zone : {"Europe/Madrid", "Asia/Tokyo"}) {
    app.ok("set_time_zone", std::string(R"({"zone":")") + zone + R"("})");
    // Fetched after the zone was set, so that the readings below are converted in the new zone.
    const TeamCalendar& cal = *app.core().db().calendar();
    ASSERT_EQ(cal.app_zone().name(), zone);
    const ZonedMs before = zoned_ms_at_utc(cal, system_utc_now());
    const ZonedMs now = app.core().clock()();
    const ZonedMs after = zoned_ms_at_utc(cal, system_utc_now());
    // Equality is allowed, because the readings may fall within the same millisecond.
    EXPECT_LE(before, now) << zone;
    EXPECT_LE(now, after) << zone;
  }
}

// The environment is process-wide: each case puts back what it found.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TIDEMARROW_DATA_DIR", "XDG_DATA_HOME", "HOME", kFixedNowEnv}) {
      // The value is copied at once, since a later setenv may invalidate the pointer. An unset
      // variable is kept as nullopt, apart from an empty one.
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  // Runs after a failed assertion too. A variable that was unset is removed again, not left empty.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Takes the sources away one by one, so each step shows what comes next in line.
TEST_F(EnvironmentTest, DataFolderComesFromTheSettingThenTheUsersDataFolder) {
  ::setenv("TIDEMARROW_DATA_DIR", "/tmp/explicit", 1);
  ::setenv("XDG_DATA_HOME", "/xdg", 1);
  ::setenv("HOME", "/home/u", 1);
  // The explicit folder is used as it stands; the other sources get the app's own folder name
  // appended.
  EXPECT_EQ(data_dir_from_environment().value(), fs::path("/tmp/explicit"));

  ::setenv("TIDEMARROW_DATA_DIR", "", 1);
  // An empty setting counts as none.
  EXPECT_EQ(data_dir_from_environment().value(), fs::path("/xdg/com.quenvoral.app"));

  ::setenv("XDG_DATA_HOME", "relative/path", 1);
  // A relative XDG_DATA_HOME is passed over, and the folder is built from HOME.
  EXPECT_EQ(data_dir_from_environment().value(), fs::path("/home/u/.local/share/com.quenvoral.app"));

  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // TIDEMARROW_DATA_DIR is still empty here, so no source is left and the result is an error, not
  // a guessed folder.
  auto unknown = data_dir_from_environment();
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error_text(), "unknown path");
}

TEST_F(EnvironmentTest, TheFixedClockComesFromTheSetting) {
  ::setenv("TIDEMARROW_DATA_DIR", "/tmp/explicit", 1);
  ::setenv(kFixedNowEnv, "1767690000000", 1);
  Result<SetupOptions> fixed = setup_options_from_environment();
  ASSERT_TRUE(fixed.ok());
  EXPECT_EQ(fixed.value().fixed_now_ms, ZonedMs(1'767'690'000'000));

  // A value that does not parse leaves the clock unfixed and does not make the options fail.
  for (const char* text : {"", "soon"}) {
    ::setenv(kFixedNowEnv, text, 1);
    EXPECT_EQ(setup_options_from_environment().value().fixed_now_ms, std::nullopt) << text;
  }
  ::unsetenv(kFixedNowEnv);
  EXPECT_EQ(setup_options_from_environment().value().fixed_now_ms, std::nullopt);
}

}  // namespace
}  // namespace tidemarrow
