/*
 * Tests the sign-in functions against a real users file in a temporary directory. Each test gets
 * its own file with two accounts, calls a function through the shared AuthState, then reads the
 * file back to see what was stored. Comparing the raw text before and after shows that refused
 * calls left the contents alone, and planting an unknown key shows whether a call rewrote the
 * file. Some tests change the file behind AuthState's back, because the lookups have to follow
 * such changes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auth/passwords.hh"
#include "auth/sign_in.hh"
#include "auth/users_file.hh"
#include "support/app_fixture.hh"
#include "support/temp_dir.hh"

namespace tidemarrow {
namespace {

using testing::read_text_file;

// Every test starts with Ana at index 0, Bruno at index 1 and no session; many tests rely on these
// positions.
class SignInTest : public ::testing::Test {
 protected:
  // The cheapest hashes keep these tests quick; the cost plays no part in them.
  SignInTest() : path_(dir_ / "users.json"), auth_(path_, HashCost::Minimal) {
    UsersFile file;
    file.users.push_back(new_stored_user("ana@example.com", "Ana", "assignee-1", "/avatars/ana.jpg", "ana-pass",
                                         HashCost::Minimal));
    file.users.push_back(new_stored_user("bruno", "Bruno", "assignee-3", "/avatars/bruno.jpg", "bruno-pass",
                                         HashCost::Minimal));
    // Bruno alone shows hours, so a result that loses or mixes up the flag is noticed.
    file.users.back().show_hours = true;
    save(file);
  }

  // A failed ASSERT returns from save only, so the calling test records the failure but goes on.
  void save(const UsersFile& file) { ASSERT_TRUE(write_users_file(path_, file).ok()); }
  // Reads the file directly and not through auth_, so the tests see what is on disk whatever
  // AuthState keeps.
  UsersFile load() { return read_users_file(path_).value(); }
  std::string bytes() { return read_text_file(path_); }

  // Members are built in the order of declaration: path_ needs dir_, and auth_ needs path_.
  // Reordering them would use a member before it exists.
  testing::TempDir dir_;
  std::filesystem::path path_;
  AuthState auth_;
};

TEST_F(SignInTest, SignInMatchesTheLoginLooselyAndStoresTheAccountsOwnSpelling) {
  // Spaces, a tab and a no-break space surround the login, and its letter case differs from the
  // stored one.
  auto user = sign_in(auth_, " \t ANA@Example.COM \u00A0", "ana-pass");
  ASSERT_TRUE(user.ok()) << user.error_text();
  EXPECT_EQ(*user, (SessionUser{"ana@example.com", "Ana", "assignee-1", "/avatars/ana.jpg", false}));
  EXPECT_EQ(load().session, std::optional<std::string>("ana@example.com"));
  EXPECT_EQ(current_session(auth_).value(), std::optional<SessionUser>(*user));
}

TEST_F(SignInTest, AWrongLoginOrPasswordGivesOneTextAndChangesNothing) {
  // A session is stored first, so the comparison below would also notice a failed attempt that
  // cleared or replaced it.
  ASSERT_TRUE(sign_in(auth_, "bruno", "bruno-pass").ok());
  const std::string before = bytes();
  // Another account's password, an unknown login, the wrong letter case and an empty password all
  // give the same text, so it does not reveal whether the login exists.
  for (auto [login, password] : std::vector<std::pair<std::string, std::string>>{
           {"bruno", "ana-pass"}, {"nobody", "bruno-pass"}, {"bruno", "BRUNO-PASS"}, {"bruno", ""}}) {
    auto user = sign_in(auth_, login, password);
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error_text(), "Wrong email or password");
    EXPECT_EQ(bytes(), before);
  }
  // An accented letter is another login.
  EXPECT_FALSE(sign_in(auth_, "brunó", "bruno-pass").ok());
}

TEST_F(SignInTest, EveryMatchingAccountIsTriedInFileOrder) {
  UsersFile file = load();
  // Differs from "bruno" in letter case only, so both accounts match the login and the password
  // has to decide between them.
  file.users.push_back(new_stored_user("Bruno", "Second Bruno", "assignee-9", "", "other-pass", HashCost::Minimal));
  save(file);
  // The first match refuses this password and the search goes on to the second; stopping at the
  // first would lock the later account out.
  auto user = sign_in(auth_, "bruno", "other-pass");
  ASSERT_TRUE(user.ok()) << user.error_text();
  EXPECT_EQ(user->assignee_id, "assignee-9");
  // The stored session resolves to the first match, as the file says.
  EXPECT_EQ(current_session(auth_).value()->assignee_id, "assignee-3");
}

TEST_F(SignInTest, CheckPasswordMakesNoSession) {
  const std::string before = bytes();
  EXPECT_EQ(check_password(auth_, "BRUNO", "bruno-pass").value().assignee_id, "assignee-3");
  EXPECT_EQ(check_password(auth_, "bruno", "nope").error_text(), "Wrong email or password");
  EXPECT_EQ(bytes(), before);
}

// The session is stored only for an account the file still holds as its
// password was checked: one removed or moved to another person meanwhile
// opens nothing.
TEST_F(SignInTest, AStoredSessionNeedsTheCheckedAccountStill) {
  const SessionUser bruno = check_password(auth_, "bruno", "bruno-pass").value();
  const std::string before = bytes();
  // The first has the stored login but another person, the second the right person but another
  // spelling of the login. Unlike sign-in, storing a session compares the login exactly.
  for (const SessionUser& gone : {SessionUser{"bruno", "Bruno", "assignee-9", "", false},
                                  SessionUser{"Bruno", "Bruno", "assignee-3", "", false}}) {
    EXPECT_EQ(store_session(auth_, gone).error_text(), "Wrong email or password") << gone.login;
    EXPECT_EQ(bytes(), before);
  }
  EXPECT_EQ(store_session(auth_, bruno).value(), bruno);
  EXPECT_EQ(load().session, std::optional<std::string>("bruno"));
}

// An account of an older file: its hash is SHA-256 over the salt and the password.
StoredUser legacy_account(std::string login, std::string person, std::string password) {
  StoredUser user;
  user.login = login;
  // The avatar and the hours flag keep their defaults; the upgrade test does not look at them.
  user.display_name = login;
  user.assignee_id = std::move(person);
  // A fixed salt lets the upgrade test check that this field is left alone when the hash is
  // replaced.
  user.salt = "0b6e2f4c-1d5a-4c3e-9f7a-2b8d6e4f1a3c";
  user.hash = hash_password(user.salt, password);
  return user;
}

TEST_F(SignInTest, AnOlderSha256HashIsAcceptedOnceAndReplacedByArgon2id) {
  // Runs the upgrade once through sign_in and once through check_password, since both replace an
  // old hash but only the first stores a session.
  for (const bool with_session : {true, false}) {
    UsersFile file = load();
    file.users.push_back(legacy_account("carla", "assignee-2", "carla-pass"));
    // The first round leaves "carla" as the session; without this reset the second round would
    // find it and fail its check for no session.
    file.session.reset();
    save(file);
    const std::string legacy_hash = load().users.back().hash;

    // A wrong password neither signs in nor touches the old hash.
    EXPECT_EQ(sign_in(auth_, "carla", "carla-PASS").error_text(), "Wrong email or password");
    EXPECT_EQ(load().users.back().hash, legacy_hash);

    auto user = with_session ? sign_in(auth_, "carla", "carla-pass") : check_password(auth_, "carla", "carla-pass");
    ASSERT_TRUE(user.ok()) << user.error_text();
    EXPECT_EQ(user->assignee_id, "assignee-2");
    const UsersFile after = load();
    const StoredUser& carla = after.users.back();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the hash begins with this prefix.
    EXPECT_EQ(carla.hash.rfind("$argon2id$", 0), 0u) << carla.hash;
    EXPECT_EQ(carla.salt, "0b6e2f4c-1d5a-4c3e-9f7a-2b8d6e4f1a3c");
    EXPECT_EQ(after.session, with_session ? std::optional<std::string>("carla") : std::nullopt);
    // The other accounts are as they were, and the new hash takes the same password.
    EXPECT_EQ(after.users[0], load().users[0]);
    // Taken after the upgrade, so the next successful check can be shown to leave the file alone.
    const std::string upgraded = bytes();
    EXPECT_TRUE(check_password(auth_, "carla", "carla-pass").ok());
    EXPECT_EQ(bytes(), upgraded);  // nothing more to upgrade: no write
    EXPECT_FALSE(check_password(auth_, "carla", "carla-PASS").ok());

    // Removes Carla so that the next round can add her again with an old hash and still find her
    // as the last account.
    file = load();
    file.users.pop_back();
    save(file);
  }
}

TEST_F(SignInTest, AStaleSessionReadsAsSignedOutAndStaysInTheFile) {
  UsersFile file = load();
  // No account has this login, as if the account had been removed while signed in.
  file.session = "gone";
  save(file);
  const std::string before = bytes();
  EXPECT_EQ(current_session(auth_).value(), std::nullopt);
  EXPECT_EQ(session_assignee_id(auth_).value(), std::nullopt);
  // Answers the stored text without looking for an account, whereas the two calls above need one
  // and answer empty.
  EXPECT_EQ(session_login(auth_).value(), "gone");
  EXPECT_EQ(bytes(), before);
}

TEST_F(SignInTest, SignOutRewritesTheFileEvenWhenSignedOut) {
  // Replaces the closing brace with an unknown key and a new brace. The text stays valid JSON, but
  // UsersFile has no place for the key, so any rewrite drops it and its absence proves that a
  // write took place.
  testing::write_file(path_, bytes().substr(0, bytes().size() - 1) + ", \"extra\": 1}");
  ASSERT_TRUE(sign_out(auth_).ok());
  EXPECT_EQ(bytes().find("extra"), std::string::npos);
  EXPECT_EQ(load().session, std::nullopt);
  EXPECT_EQ(session_login(auth_).error_text(), "Not signed in");
}

TEST_F(SignInTest, ShowHoursChangesTheMatchingAccountOnly) {
  // Nobody is signed in here: the login passed in picks the account, matched as loosely as at
  // sign-in.
  auto user = set_show_hours(auth_, " ANA@example.com", true);
  ASSERT_TRUE(user.ok());
  EXPECT_TRUE(user->show_hours);
  EXPECT_TRUE(load().users[0].show_hours);
  // Bruno's flag was already true, so this shows that it was not cleared.
  EXPECT_TRUE(load().users[1].show_hours);
  EXPECT_EQ(set_show_hours(auth_, "nobody", true).error_text(), "Not signed in");
}

TEST_F(SignInTest, LoginAssigneeIdsKeepFileOrderAndRepeats) {
  UsersFile file = load();
  // A second copy of Ana at the end; her person must then be listed twice, at the first and the
  // last position.
  file.users.push_back(file.users[0]);
  save(file);
  EXPECT_EQ(login_assignee_ids(auth_).value(), (std::vector<std::string>{"assignee-1", "assignee-3", "assignee-1"}));
  EXPECT_EQ(account_of_person(auth_, "assignee-3").value()->login, "bruno");
  // A person or login without a match gives an empty value, not an error.
  EXPECT_EQ(account_of_person(auth_, "assignee-2").value(), std::nullopt);
  EXPECT_EQ(person_of_login(auth_, " Bruno").value(), std::optional<std::string>("assignee-3"));
  EXPECT_EQ(person_of_login(auth_, "carla").value(), std::nullopt);
}

// Rewrites the file in place with `text`, keeping its inode and putting its
// times back as they were: what a clock too coarse to tell two writes apart
// or an editor that writes over the file leaves to compare.
void rewrite_keeping_inode_and_times(const std::filesystem::path& path, const std::string& text) {
  // The times have to be read before the write, which changes them.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // Opening without O_CREAT and truncating in place keeps the inode; writing a new file and
  // renaming it over the old one would not.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ASSERT_EQ(::close(fd), 0);
  // utimensat expects the access time first and the modification time second. The change time
  // cannot be set this way and moves on regardless.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The lookups behind every request read the file each time, but parse it
// only when it changed: each step below changes it from outside (as
// another process would) and the next lookup must see the file as it is
// now, never the read kept from before.
TEST_F(SignInTest, LookupsSeeEveryChangeOfTheFileAtTheNextCall) {
  const std::string original = bytes();
  // Each call starts from the original text and not from what an earlier step left, so the changes
  // do not add up. Both replacements used below keep the length, such as "assignee-3" to
  // "assignee-4", so the file size cannot give them away.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = original;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::optional<std::string> bruno;  // the person of login "bruno"
    std::optional<std::string> bruna;
    // Set for the steps that leave no readable file; the expected persons are then not looked at.
    bool fails = false;
  };
  // The order matters: a step that restores the file comes before the account is removed, and the
  // last one shows that lookups recover after errors.
  const std::vector<Step> steps = {
      {"as written", [] {}, "assignee-3", std::nullopt},
      {"another person, same size, inode and times",
       [&] { rewrite_keeping_inode_and_times(path_, replaced("assignee-3", "assignee-4")); }, "assignee-4",
       std::nullopt},
      {"the login renamed, same size, inode and times",
       [&] { rewrite_keeping_inode_and_times(path_, replaced("\"bruno\"", "\"bruna\"")); }, std::nullopt,
       "assignee-3"},
      {"back as written, in place", [&] { rewrite_keeping_inode_and_times(path_, original); }, "assignee-3",
       std::nullopt},
      {"the account removed",
       [&] {
         // This change goes through write_users_file, unlike the in-place rewrites around it.
         UsersFile file = load();
         file.users.pop_back();
         save(file);
       },
       std::nullopt, std::nullopt},
      {"no longer JSON", [&] { rewrite_keeping_inode_and_times(path_, "{\"users\": ["); }, std::nullopt,
       std::nullopt, true},
      {"gone", [&] { std::filesystem::remove(path_); }, std::nullopt, std::nullopt, true},
      {"back again",
       [&] {
         // The step before removed the file, so this creates a new one.
         std::ofstream out(path_, std::ios::binary);
         out << original;
       },
       "assignee-3", std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const auto bruno = person_of_login(auth_, "bruno");
    const auto bruna = person_of_login(auth_, "bruna");
    // Both logins are looked up in the same file, so they must fail or succeed together; a kept
    // read must not answer for a file that is broken or gone.
    ASSERT_EQ(!bruno.ok(), step.fails);
    ASSERT_EQ(!bruna.ok(), step.fails);
    if (step.fails) continue;
    EXPECT_EQ(*bruno, step.bruno);
    EXPECT_EQ(*bruna, step.bruna);
    // Every other lookup reads the same file the same way.
    EXPECT_EQ(account_of_person(auth_, "assignee-3").value().has_value(), step.bruno == "assignee-3" ||
                                                                               step.bruna == "assignee-3");
  }
}

TEST_F(SignInTest, ClaimingMovesTheSessionsAccountToAnUnlinkedPerson) {
  const StoredUser before = load().users[1];
  // The login matches in any letter case, and the name is trimmed of plain spaces and an
  // ideographic space. The empty photo is stored as given and does not keep the old one.
  auto user = claim_for_session(auth_, "BRUNO", "assignee-7", "  Dora Díaz\u3000", "");
  ASSERT_TRUE(user.ok()) << user.error_text();
  EXPECT_EQ(*user, (SessionUser{"bruno", "Dora Díaz", "assignee-7", "", true}));
  const StoredUser after = load().users[1];
  // Salt and hash stay the same, so the account keeps its password under the new person.
  EXPECT_EQ(after.salt, before.salt);
  EXPECT_EQ(after.hash, before.hash);
}

TEST_F(SignInTest, ClaimingRefusesALinkedPersonBeforeLookingForTheAccount) {
  const std::string before = bytes();
  // Bruno's own person counts as linked too, so claiming it again is refused.
  EXPECT_EQ(claim_for_session(auth_, "bruno", "assignee-3", "Bruno", "").error_text(),
            "This profile already has its own login");
  // The login is unknown as well, but the text about the profile wins, which shows the order of
  // the two checks. With an unlinked person the next call gets as far as the missing account.
  EXPECT_EQ(claim_for_session(auth_, "nobody", "assignee-1", "Ana", "").error_text(),
            "This profile already has its own login");
  EXPECT_EQ(claim_for_session(auth_, "nobody", "assignee-7", "Dora", "").error_text(), "Not signed in");
  EXPECT_EQ(bytes(), before);
}

TEST_F(SignInTest, ClaimablePersonMustBeInTheVisibleSnapshot) {
  TimelineSnapshot visible;
  Assignee dora;
  dora.id = "assignee-7";
  dora.name = "Dora";
  visible.assignees.push_back(dora);
  EXPECT_EQ(claimable_person(visible, "assignee-7").value().name, "Dora");
  // Ids are compared by exact case, unlike logins.
  EXPECT_EQ(claimable_person(visible, "Assignee-7").error_text(), "This profile no longer exists");
  EXPECT_EQ(claimable_person(TimelineSnapshot{}, "assignee-7").error_text(), "This profile no longer exists");
}

TEST_F(SignInTest, RenamingLinkedAccountsTrimsTheNameAndSetsAGivenPhoto) {
  // An absent photo keeps the stored one, while the empty string further down clears it.
  ASSERT_TRUE(rename_linked_users(auth_, "assignee-3", " Bruno B. ", std::nullopt).ok());
  EXPECT_EQ(load().users[1].display_name, "Bruno B.");
  EXPECT_EQ(load().users[1].avatar_url, "/avatars/bruno.jpg");
  EXPECT_EQ(load().users[1].login, "bruno");
  ASSERT_TRUE(rename_linked_users(auth_, "assignee-3", "Bruno", std::string()).ok());
  EXPECT_EQ(load().users[1].avatar_url, "");
  // An id matches exactly; nobody linked still rewrites the file.
  testing::write_file(path_, bytes().substr(0, bytes().size() - 1) + ", \"extra\": 1}");
  // No account has this id in capitals, yet the call succeeds and, as the vanished key shows,
  // still writes.
  ASSERT_TRUE(rename_linked_users(auth_, "ASSIGNEE-1", "X", std::string("x.jpg")).ok());
  EXPECT_EQ(load().users[0].display_name, "Ana");
  EXPECT_EQ(bytes().find("extra"), std::string::npos);
}

TEST_F(SignInTest, RemovingLinkedAccountsEndsTheirSession) {
  ASSERT_TRUE(sign_in(auth_, "bruno", "bruno-pass").ok());
  // Ana is not the one signed in, so removing her account leaves Bruno's session in place.
  ASSERT_TRUE(remove_linked_users(auth_, "assignee-1").ok());
  EXPECT_EQ(load().session, std::optional<std::string>("bruno"));
  ASSERT_TRUE(remove_linked_users(auth_, "assignee-3").ok());
  EXPECT_EQ(load().users.size(), 0u);
  // The session named the removed account and has to go with it.
  EXPECT_EQ(load().session, std::nullopt);
}

TEST_F(SignInTest, AnUnreadableFileFailsEveryOperationAndStaysAsItIs) {
  // Cut-off JSON. An operation that took it for an empty file and wrote that back would destroy
  // what a person could still repair by hand.
  testing::write_file(path_, "{\"users\": [");
  EXPECT_FALSE(sign_in(auth_, "bruno", "bruno-pass").ok());
  EXPECT_FALSE(sign_out(auth_).ok());
  EXPECT_FALSE(current_session(auth_).ok());
  EXPECT_FALSE(rename_linked_users(auth_, "assignee-3", "B", std::nullopt).ok());
  EXPECT_EQ(bytes(), "{\"users\": [");
}

TEST(TrimWhiteSpaceTest, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  // Inner spaces stay, as in "Ana  Lu". The last case is not valid UTF-8: the stray byte is kept
  // and the space after it is still trimmed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"  ", ""},
      {"\u00A0\u2003Ana\u3000", "Ana"},
      {"\tAna  Lu\n", "Ana  Lu"},
      {"\u200BAna", "\u200BAna"},  // a zero-width space is not white space
      {"\xFF ", "\xFF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

}  // namespace
}  // namespace tidemarrow
