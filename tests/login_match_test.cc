#include <gtest/gtest.h>

#include <string>

#include "auth/login_match.hh"

namespace tidemarrow {
namespace {

TEST(LoginMatch, TrimsUnicodeWhiteSpaceAndLowerCasesBothSides) {
  const struct {
    std::string typed;
    std::string stored;
    bool matches;
  } cases[] = {
      {"  Ana@Example.COM\t", "ana@example.com", true},
      {"\xC2\xA0" "ana\xE3\x80\x80", "ANA", true},  // no-break and ideographic spaces
      {"a na", "ana", false},                        // inner blanks stay
      {"Jos\xC3\x89", "jos\xC3\xA9", true},          // É and é
      {"Jose", "Jos\xC3\xA9", false},                // no accent folding
      {"\xE2\x84\xAA" "elvin", "kelvin", true},      // the Kelvin sign lower-cases to k
      {"\xC7\x85", "\xC7\x86", true},                // title-case Dž
      {"\xC4\xB0", "i\xCC\x87", true},               // İ becomes i and a combining dot
      {"\xC4\xB0", "i", false},
      {"", "", true},
      {" ", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(login_matches(c.typed, c.stored), c.matches) << c.typed << " / " << c.stored;
  }
}

TEST(LoginMatch, CapitalSigmaEndsAWordAsFinalSigma) {
  const struct {
    std::string login;
    std::string lower;
  } cases[] = {
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},   // ΟΔΟΣ -> οδος
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                   // ΣΑ -> σα
      {"\xCE\xA3", "\xCF\x83"},                                                   // Σ alone -> σ
      {"\xCE\x91.\xCE\xA3", "\xCE\xB1.\xCF\x82"},                                 // Α.Σ -> α.ς
      {"\xCE\x91\xCE\xA3'\xCE\x91", "\xCE\xB1\xCF\x83'\xCE\xB1"},                 // ΑΣ'Α -> ασ'α
      {" \xCE\x91\xCE\xA3 ", "\xCE\xB1\xCF\x82"},                                 // trimmed first
  };
  for (const auto& c : cases) EXPECT_EQ(normalized_login(c.login), c.lower) << c.login;
}

TEST(LoginMatch, InvalidBytesAreKeptAndMatchOnlyThemselves) {
  EXPECT_EQ(normalized_login("A\xFF"), "a\xFF");
  EXPECT_TRUE(login_matches("A\xFF", "a\xFF"));
  EXPECT_FALSE(login_matches("a\xFF", "a\xFE"));
}

}  // namespace
}  // namespace tidemarrow
