// Compressed replies: which coding a client's Accept-Encoding gets, and
// that each coding decodes to exactly the body it was made from.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/answers/reply_encoding.hh"
#include "server_decoding.hh"

namespace tidemarrow::server::testing {
namespace {

// The smallest body the weight cases can use: at kCompressAboveBytes itself each header would get
// Identity, so the header alone decides from this size on.
constexpr std::size_t kLarge = kCompressAboveBytes + 1;

TEST(ReplyEncodingTest, TheAcceptedCodingWithTheHighestWeightIsChosen) {
  struct Case {
    std::optional<std::string> header;
    ReplyEncoding chosen;
  };
  // Equal weights go to zstd, and "*" fills in only for codings the header does not name. In
  // "gzip;q=0.4, *;q=0.6" zstd is unnamed, takes 0.6 from the star and beats gzip's 0.4. In
  // "zstd;q=0, *" the star cannot bring zstd back, so gzip is left. x-gzip counts as gzip, which
  // is why a refusal of one also covers the other.
  const std::vector<Case> cases = {
      {std::nullopt, ReplyEncoding::Identity},
      {"", ReplyEncoding::Identity},
      {"identity", ReplyEncoding::Identity},
      {"gzip", ReplyEncoding::Gzip},
      {"GZip", ReplyEncoding::Gzip},
      {"x-gzip", ReplyEncoding::Gzip},
      {"zstd", ReplyEncoding::Zstd},
      // What browsers send: zstd is smaller and faster, so it goes first.
      {"gzip, deflate, br, zstd", ReplyEncoding::Zstd},
      {"gzip, deflate, br", ReplyEncoding::Gzip},
      {"br", ReplyEncoding::Identity},
      {"deflate, compress", ReplyEncoding::Identity},
      {",, gzip ,,", ReplyEncoding::Gzip},
      // Weights.
      {"gzip;q=1.0, zstd;q=0.5", ReplyEncoding::Gzip},
      {"gzip;q=0.5, zstd;q=0.8", ReplyEncoding::Zstd},
      {"gzip;q=0.5, zstd;q=0.5", ReplyEncoding::Zstd},
      {"gzip ; q=0.9 , zstd ; Q=0.3", ReplyEncoding::Gzip},
      {"gzip;q=0.001", ReplyEncoding::Gzip},
      {"gzip;level=9", ReplyEncoding::Gzip},
      // q=0 refuses, whatever else says so.
      {"gzip;q=0", ReplyEncoding::Identity},
      {"gzip;q=0.000, zstd;q=0", ReplyEncoding::Identity},
      {"zstd;q=0, gzip", ReplyEncoding::Gzip},
      {"gzip, gzip;q=0", ReplyEncoding::Identity},
      {"gzip;q=0, x-gzip", ReplyEncoding::Identity},
      // "*" stands for every coding not named.
      {"*", ReplyEncoding::Zstd},
      {"*;q=0", ReplyEncoding::Identity},
      {"*;q=0, gzip", ReplyEncoding::Gzip},
      {"zstd;q=0, *", ReplyEncoding::Gzip},
      {"gzip;q=0.4, *;q=0.6", ReplyEncoding::Zstd},
      // A weight written wrongly refuses the coding: the plain body is
      // always readable.
      {"gzip;q=2", ReplyEncoding::Identity},
      {"gzip;q=1.5", ReplyEncoding::Identity},
      {"gzip;q=abc", ReplyEncoding::Identity},
      {"gzip;q=0.0001", ReplyEncoding::Identity},
      {"gzip;q=", ReplyEncoding::Identity},
      {"gzip;q=-1", ReplyEncoding::Identity},
  };
  for (const Case& c : cases) {
    // Keeps a missing header apart from an empty one, since both are cases of their own. The view
    // points into the case's string, which outlives the call.
    const std::optional<std::string_view> header =
        c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
    EXPECT_EQ(choose_reply_encoding(header, kLarge), c.chosen) << (c.header ? *c.header : "(no header)");
  }
}

TEST(ReplyEncodingTest, SmallBodiesAreNeverCompressed) {
  for (const char* header : {"gzip", "zstd", "*"}) {
    EXPECT_EQ(choose_reply_encoding(header, 0), ReplyEncoding::Identity) << header;
    EXPECT_EQ(choose_reply_encoding(header, 200), ReplyEncoding::Identity) << header;
    EXPECT_EQ(choose_reply_encoding(header, kCompressAboveBytes), ReplyEncoding::Identity) << header;
    // Only "not Identity" is asked, because the three headers lead to different codings: gzip for
    // the first, zstd for the other two.
    EXPECT_NE(choose_reply_encoding(header, kCompressAboveBytes + 1), ReplyEncoding::Identity) << header;
  }
}

TEST(ReplyEncodingTest, TheHeaderNamesTheCoding) {
  EXPECT_EQ(content_encoding_name(ReplyEncoding::Gzip), "gzip");
  EXPECT_EQ(content_encoding_name(ReplyEncoding::Zstd), "zstd");
  EXPECT_EQ(content_encoding_name(ReplyEncoding::Identity), std::nullopt);
}

// JSON-like text with some repetition, and noise that does not compress.
std::string sample_text(std::size_t size) {
  // The fixed seed gives the same text on every run, since the standard fixes this generator's
  // sequence. A failure or a size ratio can therefore be repeated.
  std::mt19937 random(7);
  std::string text;
  while (text.size() < size) {
    text += "{\"id\":\"slot-" + std::to_string(random()) + "\",\"title\":\"Task\",\"noise\":\"";
    // The remainder is 0 to 89, so the characters run from code 32, the blank, to 121, 'y'. Quotes
    // and backslashes are among them, so the text is only like JSON and must not be parsed.
    for (int i = 0; i < 40; ++i) text += static_cast<char>(' ' + random() % 90);
    text += "\"},";
  }
  // The loop adds whole records and may overshoot; the cut gives exactly the size asked for, often
  // in the middle of a record.
  text.resize(size);
  return text;
}

TEST(ReplyEncodingTest, EachCodingDecodesToTheSameBytes) {
  // The odd 17 bytes keep the size off any power-of-two buffer boundary, so the last block is a
  // partial one.
  const std::string text = sample_text(3 * 1024 * 1024 + 17);
  // The pieces are views into text or literals, so text must outlive them. Empty pieces at either
  // end, in the middle, and no pieces at all must not end the stream early or break it.
  const std::vector<std::vector<std::string_view>> bodies = {
      {"{\"ok\":", text, "}"},
      {"", text, ""},
      {"{\"ok\":", "", "}"},
      {},
  };
  for (const auto& pieces : bodies) {
    std::string joined;
    for (std::string_view piece : pieces) joined += piece;
    const auto encode = [&](ReplyEncoding e) {
      // A braced list has its length fixed when compiled, so the two lengths in use are written
      // out. A new body needs three pieces or none; with one or two the default branch would read
      // past the vector.
      switch (pieces.size()) {
        case 0: return encode_reply(e, {});
        default: return encode_reply(e, {pieces[0], pieces[1], pieces[2]});
      }
    };
    const Result<std::string> gzip = encode(ReplyEncoding::Gzip);
    ASSERT_TRUE(gzip.ok()) << gzip.error_text();
    EXPECT_EQ(gunzip(*gzip), joined);
    const Result<std::string> zstd = encode(ReplyEncoding::Zstd);
    ASSERT_TRUE(zstd.ok()) << zstd.error_text();
    EXPECT_EQ(unzstd(*zstd), joined);
    EXPECT_EQ(*encode(ReplyEncoding::Identity), joined);
    // Only the two bodies holding the long text are measured, as framing can make a few bytes
    // grow. For the first, 3145752 bytes joined, each coding must stay below 2359314.
    if (joined.size() > 1024 * 1024) {
      EXPECT_LT(gzip->size(), joined.size() * 3 / 4) << "the text shrinks";
      EXPECT_LT(zstd->size(), joined.size() * 3 / 4) << "the text shrinks";
    }
  }
}

TEST(ReplyEncodingTest, TheDecodersRefuseDamagedStreams) {
  const std::string text = sample_text(200 * 1024);
  std::string gzip = *encode_reply(ReplyEncoding::Gzip, {text});
  std::string zstd = *encode_reply(ReplyEncoding::Zstd, {text});
  // Cut short: a decoder that took a part for the whole would pass a
  // truncated reply in the tests above.
  EXPECT_EQ(gunzip(std::string_view(gzip).substr(0, gzip.size() / 2)), std::nullopt);
  EXPECT_EQ(unzstd(std::string_view(zstd).substr(0, zstd.size() / 2)), std::nullopt);
}

}  // namespace
}  // namespace tidemarrow::server::testing
