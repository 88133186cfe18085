// The large-answer policy on its own: what a command's reply goes out as
// (whole or streamed from where it lies, compressed or not), and what a
// call's answer comes back as once built (shared when large, as it was
// otherwise).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/answers/large_answers.hh"
#include "server_decoding.hh"

namespace tidemarrow::server::testing {
namespace {

std::string text_of(std::size_t size) { return "\"" + std::string(size, 'a') + "\""; }

std::string sent_bytes(const OutgoingBody& body) {
  if (!body.streamed()) return body.whole;
  std::string out;
  for (const std::string_view piece : body.pieces) out += piece;
  return out;
}

std::optional<std::string> decoded(const OutgoingBody& body) {
  const std::string bytes = sent_bytes(body);
  if (!body.content_encoding) return bytes;
  if (*body.content_encoding == "gzip") return gunzip(bytes);
  if (*body.content_encoding == "zstd") return unzstd(bytes);
  return std::nullopt;
}

TEST(LargeAnswersTest, ARefusalOrASmallBodyGoesWholeAndOnlyALargeAnswerIsStreamed) {
  constexpr std::size_t kLarge = 200 * 1024;
  struct Case {
    const char* what;
    HttpReply reply;
    std::optional<std::string_view> accepted;
    bool streamed;
    std::optional<std::string_view> encoding;
  };
  const std::vector<Case> cases = {
      {"a small answer", ok_reply(text_of(10)), "gzip, zstd", false, std::nullopt},
      {"a large answer, no coding asked", ok_reply(text_of(kLarge)), std::nullopt, true, std::nullopt},
      {"a large answer, gzip refused", ok_reply(text_of(kLarge)), "gzip;q=0", true, std::nullopt},
      {"a large answer, gzip", ok_reply(text_of(kLarge)), "gzip", true, "gzip"},
      {"a large answer, zstd first", ok_reply(text_of(kLarge)), "gzip, zstd", true, "zstd"},
      // The library replaces an empty body of a refusal with its own: a
      // refusal is never streamed, whatever its size.
      {"a large refusal, gzip", error_reply(kStatusPayloadTooLarge, std::string(kLarge, 'x')), "gzip", false, "gzip"},
      {"a large refusal, no coding", error_reply(kStatusBadRequest, std::string(kLarge, 'x')), std::nullopt, false,
       std::nullopt},
  };
  LargeAnswers answers;
  for (const Case& c : cases) {
    const std::string expected = c.reply.body();
    const OutgoingBody body = answers.body_for(c.reply, c.accepted);
    EXPECT_EQ(body.streamed(), c.streamed) << c.what;
    EXPECT_EQ(body.content_encoding, c.encoding) << c.what;
    const std::optional<std::string> got = decoded(body);
    ASSERT_TRUE(got) << c.what;
    EXPECT_TRUE(*got == expected) << c.what;
  }
}

TEST(LargeAnswersTest, ALargeAnswerIsSentFromItsOwnTextAndItsCompressedFormIsMadeOnce) {
  LargeAnswers answers;
  const HttpReply reply = ok_reply(text_of(200 * 1024));
  const OutgoingBody plain = answers.body_for(reply, std::nullopt);
  ASSERT_EQ(plain.pieces.size(), 3u);
  EXPECT_EQ(plain.pieces[1].data(), reply.text->spans().front().data()) << "copied instead of sent where it lies";

  const OutgoingBody first = answers.body_for(reply, "zstd");
  const OutgoingBody second = answers.body_for(reply, "zstd");
  ASSERT_EQ(first.pieces.size(), 1u);
  ASSERT_EQ(second.pieces.size(), 1u);
  EXPECT_EQ(first.pieces[0].data(), second.pieces[0].data()) << "compressed twice";
}

TEST(LargeAnswersTest, APlainAnswerOfRowsLetsEachRowGoOnceItsPiecesAreWritten) {
  // An answer made of rows' texts, its text and rows kept by nobody else
  // once it is being sent (the state moved on meanwhile).
  struct Row {
    std::weak_ptr<const std::string> held;
    std::string_view bytes;  // where it lay, compared, never read once gone
  };
  std::vector<Row> rows;
  LargeAnswers answers;
  OutgoingBody body;
  std::string whole;
  {
    SpannedText text;
    text.append_owned("[");
    for (int i = 0; i < 3; ++i) {
      auto row = std::make_shared<const std::string>(text_of(100 * 1024));
      if (i > 0) text.append_kept(",", nullptr);
      text.append_kept(*row, row);
      rows.push_back(Row{row, *row});
    }
    text.append_owned("]");
    const HttpReply reply = ok_reply(std::make_shared<const SpannedText>(std::move(text)));
    whole = reply.body();
    body = answers.body_for(reply, std::nullopt);
  }
  ASSERT_TRUE(body.streamed());
  EXPECT_EQ(sent_bytes(body), whole);
  for (const Row& row : rows) ASSERT_FALSE(row.held.expired()) << "a row went before its piece was written";
  const auto lies_in = [](std::string_view piece, std::string_view bytes) {
    return std::less_equal<const char*>()(bytes.data(), piece.data()) &&
           std::less<const char*>()(piece.data(), bytes.data() + bytes.size());
  };
  // Letting each go at its end, in turn: no piece still to be written lies
  // in a row that has gone, and every row goes.
  for (OutgoingBody::LetGo& held : body.let_go) {
    ASSERT_LE(held.pieces_end, body.pieces.size());
    held.keeper.reset();
    for (std::size_t i = held.pieces_end; i < body.pieces.size(); ++i) {
      for (const Row& row : rows) {
        if (!row.held.expired()) continue;
        EXPECT_FALSE(lies_in(body.pieces[i], row.bytes)) << "piece " << i << " lies in a gone row";
      }
    }
  }
  for (const Row& row : rows) EXPECT_TRUE(row.held.expired()) << "the reply held a row beyond its holders";
}

TEST(LargeAnswersTest, ABuiltAnswerIsSharedWhenLargeAndLeftAsItIsOtherwise) {
  LargeAnswers answers;
  const auto own = [](std::string text) {
    return [text = std::move(text)] { return dispatch::Reply(dispatch::JsonText{text}); };
  };
  const std::string large = text_of(200 * 1024);

  const dispatch::Reply held = answers.build(true, own(large));
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(held.value().shared);
  EXPECT_TRUE(held.value().text.empty());
  EXPECT_EQ(held.value().shared->joined(), large);
  // An equal answer built while the first is held is the first's text.
  const dispatch::Reply again = answers.build(false, own(large));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().shared.get(), held.value().shared.get());
  // One that differs is its own, of the same size.
  std::string other = large;
  other[1] = 'b';
  const dispatch::Reply differs = answers.build(true, own(other));
  ASSERT_TRUE(differs.ok());
  ASSERT_TRUE(differs.value().shared);
  EXPECT_EQ(differs.value().shared->joined(), other);

  const dispatch::Reply small = answers.build(true, own("[1,2]"));
  ASSERT_TRUE(small.ok());
  EXPECT_FALSE(small.value().shared);
  EXPECT_EQ(small.value().text, "[1,2]");
  const dispatch::Reply refused = answers.build(true, [] { return dispatch::Reply(make_error("No such slot")); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), "No such slot");
}

}  // namespace
}  // namespace tidemarrow::server::testing
