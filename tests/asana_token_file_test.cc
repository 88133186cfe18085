// The stored connection: its two members, the sealed token, the key beside
// it, legacy plain tokens, and every way a file counts as no connection.

#include <gtest/gtest.h>

#include <string>

#include "asana/token_file.hh"
#include "support/temp_dir.hh"
#include "support/app_fixture.hh"

namespace tidemarrow {
namespace {

using asana::TokenVault;
using testing::read_text_file;
using testing::TempDir;

// The members are built in declaration order: the state needs the folder and the vault needs the
// state, so they cannot be reordered. Without a keyring the key is the file asana.key in the same
// folder.
class AsanaTokenFileTest : public ::testing::Test {
 protected:
  AsanaTokenFileTest() : state_(dir_ / "asana.json"), vault_(state_, asana::Keyring::None) {}
  // Writes raw bytes past save_token_file, so a test can store text that saving would not produce.
  // A failed ASSERT leaves just this helper, not the calling test.
  void write(const std::string& text) {
    FILE* f = std::fopen(state_.token_path().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  TempDir dir_;
  AsanaState state_;
  TokenVault vault_;
};

TEST_F(AsanaTokenFileTest, ASavedTokenIsSealedAndReadBack) {
  ASSERT_TRUE(asana::save_token_file(vault_, "1/plain-token", "Ana \"A\"").ok());
  const std::string text = read_text_file(state_.token_path());
  EXPECT_EQ(text.find("plain-token"), std::string::npos);
  // rfind with position 0 is a prefix test: the token member comes first and its value starts with
  // the sealed marker.
  EXPECT_EQ(text.rfind(R"({"token":"tidemarrow-sealed:)", 0), 0u) << text;
  // Compares everything from the end of the token value to the end of the file, which pins the
  // member order, the escaped quotes and the absence of further text.
  EXPECT_EQ(text.substr(text.find("\",\"userName\":")), R"(","userName":"Ana \"A\""})");
  EXPECT_EQ(testing::file_mode(state_.token_path()), 0600);
  EXPECT_EQ(testing::file_mode(dir_ / "asana.key"), 0600);

  std::optional<asana::TokenFile> file = asana::load_token_file(vault_);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->token, "1/plain-token");
  EXPECT_EQ(file->user_name, "Ana \"A\"");
  EXPECT_EQ(asana::asana_token(vault_).value(), "1/plain-token");

  // A second save keeps the same key.
  const std::string key = read_text_file(dir_ / "asana.key");
  ASSERT_TRUE(asana::save_token_file(vault_, "2/other", "").ok());
  EXPECT_EQ(read_text_file(dir_ / "asana.key"), key);
  EXPECT_EQ(asana::asana_token(vault_).value(), "2/other");
}

TEST_F(AsanaTokenFileTest, ASealedTokenNeedsItsOwnKey) {
  ASSERT_TRUE(asana::save_token_file(vault_, "1/plain-token", "Ana").ok());
  // Another user's key (here: a fresh folder's) cannot open it.
  TempDir other;
  // Only the token file is copied. The key stays behind, so the new folder holds a sealed token
  // that nothing there can open.
  std::filesystem::copy_file(state_.token_path(), other / "asana.json");
  AsanaState other_state(other / "asana.json");
  TokenVault other_vault(other_state, asana::Keyring::None);
  EXPECT_FALSE(asana::load_token_file(other_vault).has_value());
  EXPECT_EQ(asana::asana_token(other_vault).error_text(), "Not connected to Asana");
  // A key file that is there but is no key is never replaced.
  {
    FILE* f = std::fopen((other / "asana.key").c_str(), "w");
    std::fputs("short", f);
    std::fclose(f);
  }
  // Saving has to fail here. Making a new key over the five bytes would lose whatever the file
  // held, and the error text must not carry the token either.
  Status saved = asana::save_token_file(other_vault, "3/x", "");
  EXPECT_FALSE(saved.ok());
  EXPECT_EQ(read_text_file(other / "asana.key"), "short");
  EXPECT_EQ(saved.error_text().find("3/x"), std::string::npos);
}

TEST_F(AsanaTokenFileTest, TheFileIsReadStrictly) {
  // Member order, outer blanks and extra members are accepted. A missing userName, an empty or
  // non-string token, a repeated member, trailing text and invalid UTF-8 each mean no connection.
  // A token that carries the sealed marker but does not open is not taken as a plain one.
  const struct {
    std::string text;
    bool connected;
    std::optional<std::string> user_name;
  } cases[] = {
      {R"({"token":"legacy","userName":"Ana"})", true, "Ana"},
      {R"( {"userName":"","token":"legacy","extra":[1]} )", true, ""},
      {R"({"token":"","userName":"Ana"})", false, std::nullopt},
      {R"({"token":"legacy"})", false, std::nullopt},
      {R"({"token":"a","token":"b","userName":""})", false, std::nullopt},
      {R"({"token":1,"userName":""})", false, std::nullopt},
      {R"({"token":"a","userName":""} x)", false, std::nullopt},
      {"{\"token\":\"a\",\"userName\":\"\xFF\"}", false, std::nullopt},
      {R"({"token":"tidemarrow-sealed:AAAA","userName":"Ana"})", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    write(c.text);
    const asana::AsanaStatus status = asana::asana_status_of(vault_);
    // Status and token are read by separate calls and have to agree for each text, or the app
    // could show a connection it cannot use.
    EXPECT_EQ(status.connected, c.connected) << c.text;
    EXPECT_EQ(status.user_name, c.user_name) << c.text;
    EXPECT_EQ(asana::asana_token(vault_).ok(), c.connected) << c.text;
  }
  std::filesystem::remove(state_.token_path());
  EXPECT_FALSE(asana::asana_status_of(vault_).connected);
}

TEST(AsanaSealTest, SealingIsAuthenticated) {
  const std::string key(32, 'k');
  Result<std::string> sealed = asana::seal_token("tok", key);
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(asana::open_sealed_token(*sealed, key), "tok");
  // A key of the right length but with other bytes gives no value, not garbled text.
  EXPECT_FALSE(asana::open_sealed_token(*sealed, std::string(32, 'j')).has_value());
  std::string tampered = *sealed;
  const std::size_t at = asana::kProtectedTokenMarker.size() + 30;
  // Swapping between A and B guarantees a changed character whatever stood there. The offset of 30
  // past the marker puts the change inside the sealed part, not in the prefix.
  tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(asana::open_sealed_token(tampered, key).has_value());
  EXPECT_NE(asana::seal_token("tok", key).value(), *sealed);  // a fresh nonce each time
}

}  // namespace
}  // namespace tidemarrow
