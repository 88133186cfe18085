// The service's session store: tokens, expiry and renewal on a fake clock,
// and the sessions file (hashes only, 0600, never overwritten when broken).

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/session_store.hh"
#include "server/session_token.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server {
namespace {

namespace fs = std::filesystem;
using tidemarrow::testing::file_mode;
using tidemarrow::testing::TempDir;
using tidemarrow::testing::write_file;

// The first factor is a long long, so this and its multiples are worked out in 64 bits. Thirty
// days are 2592000000 ms, more than a 32-bit int can hold.
constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kStart = 1'767'225'600'000;  // 2026-01-01T00:00:00Z

// A file that cannot be opened reads as empty text, with no error of its own.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The store asks the lambda for the time and the lambda reads now_, so a test moves time by
// assigning to it and nothing has to wait. The lambda holds a pointer to the fixture, so a store
// must not outlive its test.
class SessionStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<SessionStore> open() {
    Result<std::unique_ptr<SessionStore>> store = SessionStore::open(file(), [this] { return now_.load(); });
    EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error_text());
    // A failed open is reported above and then yields null; the error text is asked for only when
    // there is one.
    return store.ok() ? std::move(store).value() : nullptr;
  }
  fs::path file() const { return dir_ / "sessions.json"; }
  // Reads the expiry from the file and not from the store, to tell what was written from what is
  // only in memory. It looks at the first entry alone, so the test must start a single session.
  std::int64_t stored_expiry() const {
    const nlohmann::json root = nlohmann::json::parse(read_text(file()));
    return root["sessions"].at(0)["expiresAtMs"].get<std::int64_t>();
  }

  TempDir dir_;
  std::atomic<std::int64_t> now_{kStart};
};

TEST(SessionTokenTest, TokensAre256RandomBitsInHex) {
  const Result<std::string> a = new_session_token();
  const Result<std::string> b = new_session_token();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(looks_like_session_token(*a));
  EXPECT_NE(*a, *b);
  // A token is 64 hex digits of 4 bits each. The second string has the right length, 6 + 58, and
  // fails only for its capitals; the last has it too and fails only for the 'g'. The others are
  // empty, one short and one too long.
  const std::vector<std::string> malformed = {"", "ABCDEF" + std::string(58, '0'), std::string(63, 'a'),
                                             std::string(65, 'a'), std::string(63, 'a') + "g"};
  for (const std::string& bad : malformed) {
    EXPECT_FALSE(looks_like_session_token(bad)) << bad;
  }
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(SessionStoreTest, ASessionNamesItsLoginUntilRevoked) {
  auto store = open();
  const Result<std::string> ann = store->start("ann");
  const Result<std::string> bob = store->start("bob");
  ASSERT_TRUE(ann.ok() && bob.ok());
  EXPECT_EQ(store->login_of(*ann), "ann");
  EXPECT_EQ(store->login_of(*bob), "bob");
  // Well formed but never handed out, while "ann" below is a login and no token at all. Both give
  // the same empty answer.
  EXPECT_EQ(store->login_of(std::string(64, '0')), std::nullopt);
  EXPECT_EQ(store->login_of("ann"), std::nullopt);

  EXPECT_TRUE(store->revoke(*ann).ok());
  EXPECT_EQ(store->login_of(*ann), std::nullopt);
  EXPECT_EQ(store->login_of(*bob), "bob");
  EXPECT_TRUE(store->revoke(*ann).ok());  // a second time: nothing to do
  EXPECT_TRUE(store->revoke("garbage").ok());
}

TEST_F(SessionStoreTest, SessionsLastThirtyDaysFromTheirLastUse) {
  auto store = open();
  const std::string unused = *store->start("ann");
  const std::string used = *store->start("bob");

  now_ = kStart + 29 * kDay;
  // This use moves the expiry from day 30 to day 59; the other session is left alone and keeps day
  // 30.
  EXPECT_EQ(store->login_of(used), "bob");
  now_ = kStart + 30 * kDay;
  EXPECT_EQ(store->login_of(unused), std::nullopt);  // expired exactly at 30 days
  // One day before the renewed expiry. The lookup below renews again, to day 88, and the last
  // check falls exactly on that day, which already counts as expired.
  now_ = kStart + 58 * kDay;
  EXPECT_EQ(store->login_of(used), "bob");  // renewed at day 29
  now_ = kStart + 88 * kDay;
  EXPECT_EQ(store->login_of(used), std::nullopt);
}

TEST_F(SessionStoreTest, LookingWhetherASessionLivesDoesNotRenewIt) {
  auto store = open();
  const std::string token = *store->start("ann");
  // An open event stream looks every few seconds, for ever.
  for (int day = 1; day < 30; ++day) {
    // Twenty-nine looks, one a day. If any of them renewed the session, it would still be alive on
    // day 30.
    now_ = kStart + day * kDay;
    EXPECT_EQ(store->live_login_of(token), "ann") << day;
  }
  now_ = kStart + 30 * kDay;
  EXPECT_EQ(store->live_login_of(token), std::nullopt);
  // The renewing lookup must not bring back a session that has already run out.
  EXPECT_EQ(store->login_of(token), std::nullopt);
  EXPECT_EQ(store->live_login_of("garbage"), std::nullopt);
}

TEST_F(SessionStoreTest, RenewalsAreWrittenOnlyOnceTheyMoveTheExpiryByAnHour) {
  auto store = open();
  const std::string token = *store->start("ann");
  EXPECT_EQ(stored_expiry(), kStart + kSessionLifetimeMs);

  // Renewing now would move the expiry by 59 minutes, too little to write, so the file keeps the
  // old one although the login is answered.
  now_ = kStart + 59 * 60 * 1000;
  EXPECT_EQ(store->login_of(token), "ann");
  EXPECT_EQ(stored_expiry(), kStart + kSessionLifetimeMs);

  // Only two minutes after the last use, but 61 after the expiry in the file was set. The hour is
  // measured against what is stored; measured from the last use, a busy session would never be
  // written.
  now_ = kStart + 61 * 60 * 1000;
  EXPECT_EQ(store->login_of(token), "ann");
  EXPECT_EQ(stored_expiry(), now_ + kSessionLifetimeMs);
}

TEST_F(SessionStoreTest, TheFileKeepsSessionsAcrossOpensAndHoldsNoToken) {
  std::string ann;
  std::string bob;
  {
    // The block ends the store before the file is read and opened again, so what follows can come
    // only from the file.
    auto store = open();
    ann = *store->start("Ann.Lee@example.org");
    bob = *store->start("bob");
    ASSERT_TRUE(store->revoke(bob).ok());
  }
  EXPECT_EQ(file_mode(file()), 0600);
  const std::string text = read_text(file());
  EXPECT_EQ(text.find(ann), std::string::npos);
  EXPECT_NE(text.find(sha256_hex(ann)), std::string::npos);
  // A revoked session leaves the file as well; otherwise it would be alive again after the next
  // open.
  EXPECT_EQ(text.find(sha256_hex(bob)), std::string::npos);
  // Only the file itself is left in the folder: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);

  auto reopened = open();
  EXPECT_EQ(reopened->login_of(ann), "Ann.Lee@example.org");
  EXPECT_EQ(reopened->login_of(bob), std::nullopt);
}

TEST_F(SessionStoreTest, ExpiredSessionsAreDroppedOnOpenAndLeaveAtTheNextWrite) {
  std::string old_token;
  {
    auto store = open();
    old_token = *store->start("ann");
  }
  // One day past the 30 that the session lasts without use.
  now_ = kStart + 31 * kDay;
  auto store = open();
  EXPECT_EQ(store->login_of(old_token), std::nullopt);
  // Starting a session writes the file, and that write leaves the expired entry out.
  const std::string fresh = *store->start("bob");
  const std::string text = read_text(file());
  EXPECT_EQ(text.find(sha256_hex(old_token)), std::string::npos);
  EXPECT_NE(text.find(sha256_hex(fresh)), std::string::npos);
}

TEST_F(SessionStoreTest, AFileThatIsNotASessionsFileIsRefusedAndKept) {
  const std::string hash(64, 'a');
  // Each entry breaks the shape at a different point, from text that is no JSON down to an expiry
  // that is no number. An empty file is refused too, though a missing one opens as a new store.
  // The expiry of 1 is long past, so a broken entry must be refused and not quietly dropped as
  // expired.
  const std::vector<std::string> broken = {
      "",
      "not json",
      "[]",
      "{}",
      R"({"sessions":{}})",
      R"({"sessions":[1]})",
      R"({"sessions":[{"login":"ann","expiresAtMs":1}]})",
      R"({"sessions":[{"tokenSha256":"short","login":"ann","expiresAtMs":1}]})",
      R"({"sessions":[{"tokenSha256":")" + hash + R"(","expiresAtMs":1}]})",
      R"({"sessions":[{"tokenSha256":")" + hash + R"(","login":"ann","expiresAtMs":"soon"}]})",
  };
  for (const std::string& content : broken) {
    write_file(file(), content);
    const Result<std::unique_ptr<SessionStore>> store = SessionStore::open(file());
    ASSERT_FALSE(store.ok()) << content;
    EXPECT_NE(store.error_text().find("is not a sessions file"), std::string::npos) << store.error_text();
    // The refused file must stay byte for byte as it was, so that whatever it holds can still be
    // saved.
    EXPECT_EQ(read_text(file()), content);
  }
}

TEST_F(SessionStoreTest, ASessionThatCannotBeWrittenDoesNotExist) {
  // Opening succeeds because a file that does not exist yet means no sessions. The missing folder
  // shows only when the first session has to be written.
  Result<std::unique_ptr<SessionStore>> store = SessionStore::open(dir_ / "missing-folder" / "sessions.json");
  ASSERT_TRUE(store.ok());
  const Result<std::string> token = store.value()->start("ann");
  // The caller gets the system's error and no token, so nobody is handed a session that the next
  // open would not know.
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error_text(), "No such file or directory");
}

}  // namespace
}  // namespace tidemarrow::server
