// A text held in spans: its slices, its joined form and its comparison
// give what the same bytes in one string give, wherever the spans break.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/spanned_text.hh"

namespace tidemarrow::testing {
namespace {

// "abc" "" "de" "f" "ghij" in spans of three kinds: owned, kept by a
// string that lives elsewhere, and a constant.
SpannedText sample(const std::shared_ptr<const std::string>& kept) {
  SpannedText text;
  text.append_owned("abc");
  text.append_owned("");
  text.append_kept(std::string_view(*kept).substr(0, 2), kept);
  text.append_kept("f", nullptr);
  text.append_kept(std::string_view(*kept).substr(2), kept);
  return text;
}

std::string joined(const std::vector<std::string_view>& spans) {
  std::string out;
  for (const std::string_view s : spans) out += s;
  return out;
}

TEST(SpannedTextTest, SlicesCutTheSpansToExactlyTheBytesAsked) {
  auto kept = std::make_shared<const std::string>("deghij");
  const SpannedText text = sample(kept);
  const std::string whole = "abcdefghij";
  ASSERT_EQ(text.joined(), whole);
  ASSERT_EQ(text.size(), whole.size());
  // Every slice, including empty ones and ones that end where a span ends.
  for (std::size_t begin = 0; begin <= whole.size(); ++begin) {
    for (std::size_t size = 0; begin + size <= whole.size(); ++size) {
      const std::vector<std::string_view> spans = text.slice(begin, size);
      EXPECT_EQ(joined(spans), whole.substr(begin, size)) << begin << "+" << size;
      for (const std::string_view s : spans) EXPECT_FALSE(s.empty()) << begin << "+" << size;
    }
  }
}

TEST(SpannedTextTest, KeptBytesOutliveTheirOtherHolders) {
  auto kept = std::make_shared<const std::string>("deghij");
  const std::weak_ptr<const std::string> watch = kept;
  auto text = std::make_shared<const SpannedText>(sample(kept));
  kept.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(text->joined(), "abcdefghij");
  // A copy holds them too; they go with the last holder.
  const SpannedText copy = *text;
  text.reset();
  EXPECT_EQ(copy.joined(), "abcdefghij");
}

TEST(SpannedTextTest, SameBytesWhereverTheSpansBreak) {
  auto kept = std::make_shared<const std::string>("deghij");
  const SpannedText text = sample(kept);
  struct Case {
    const char* label;
    SpannedText other;
    bool same;
  };
  SpannedText split;
  for (const char c : std::string("abcdefghij")) split.append_owned(std::string(1, c));
  SpannedText prefix;
  prefix.append_owned("abcdefghi");
  SpannedText longer(std::string("abcdefghijk"));
  const Case cases[] = {
      {"one span", SpannedText(std::string("abcdefghij")), true},
      {"a span a byte", split, true},
      {"one byte apart at the end", SpannedText(std::string("abcdefghiz")), false},
      {"one byte apart at the start", SpannedText(std::string("zbcdefghij")), false},
      {"shorter", prefix, false},
      {"longer", longer, false},
      {"empty", SpannedText(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text.same_bytes(c.other), c.same) << c.label;
    EXPECT_EQ(c.other.same_bytes(text), c.same) << c.label;
  }
  EXPECT_TRUE(SpannedText().same_bytes(SpannedText(std::string())));
}

}  // namespace
}  // namespace tidemarrow::testing
