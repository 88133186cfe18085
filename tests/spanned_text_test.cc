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

TEST(SpannedTextTest, EachSpanLiesInTheHolderOfItsRun) {
  // A reader letting each holder go at its run's end must never let go of
  // bytes a later span lies in: every span with a holder lies in the first
  // held run that ends after it, and a holder that comes back holds again.
  auto kept = std::make_shared<const std::string>("deghij");
  const SpannedText text = sample(kept);
  ASSERT_EQ(text.spans().size(), 4u);  // "abc" "de" "f" "ghij"
  struct Expected {
    std::size_t spans_end;
    const void* keeper;  // nullptr: the owned "abc"'s own holder
  };
  // The constant "f" holds nothing: one run of `kept` goes round it.
  const Expected expected[] = {{1, nullptr}, {4, kept.get()}};
  ASSERT_EQ(text.held().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(text.held()[i].spans_end, expected[i].spans_end) << i;
    if (expected[i].keeper != nullptr) {
      EXPECT_EQ(text.held()[i].keeper.get(), expected[i].keeper) << i;
    }
  }
  const auto* owned = static_cast<const std::string*>(text.held()[0].keeper.get());
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(text.spans()[0].data(), owned->data());
  // One holder for a run of spans, however long; one that comes back after
  // another holds again, to the end of its second run.
  auto other = std::make_shared<const std::string>("xy");
  SpannedText rows;
  for (int i = 0; i < 3; ++i) rows.append_kept(std::string_view(*kept).substr(i, 1), kept);
  rows.append_kept(*other, other);
  rows.append_kept(std::string_view(*kept).substr(3), kept);
  ASSERT_EQ(rows.held().size(), 3u);
  EXPECT_EQ(rows.held()[0].keeper.get(), kept.get());
  EXPECT_EQ(rows.held()[0].spans_end, 3u);
  EXPECT_EQ(rows.held()[1].keeper.get(), other.get());
  EXPECT_EQ(rows.held()[1].spans_end, 4u);
  EXPECT_EQ(rows.held()[2].keeper.get(), kept.get());
  EXPECT_EQ(rows.held()[2].spans_end, 5u);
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
