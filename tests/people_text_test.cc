/*
 * Checks that trimming removes Unicode white space at the ends of a text and keeps what is inside,
 * and that length is counted in characters.
 */
#include "store/people_text.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidemarrow {
namespace {

TEST(PeopleText, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"  Ana  ", "Ana"},
      {"\t\n\v\f\rAna\r\n", "Ana"},
      {"\u00a0\u0085Ana\u3000", "Ana"},
      {"\u2000\u200a\u2028\u2029\u202f\u205f\u1680Ana B\u00a0", "Ana B"},
      {"Ana\u00a0Bel", "Ana\u00a0Bel"},
      // Zero-width space is not White_Space; a lone continuation byte is kept.
      {"\u200bAna", "\u200bAna"},
      {"Ana\x85", "Ana\x85"},
      {" \u3000 ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(db::trim_white_space(c.in), c.out) << c.in;
}

TEST(PeopleText, CountsCharactersNotBytes) {
  EXPECT_EQ(db::character_count(""), 0u);
  EXPECT_EQ(db::character_count("abc"), 3u);
  // The three characters take 2, 3 and 4 bytes, so 9 bytes must count as 3.
  EXPECT_EQ(db::character_count("\u00e9\u20ac\U0001F600"), 3u);
}

}  // namespace
}  // namespace tidemarrow
