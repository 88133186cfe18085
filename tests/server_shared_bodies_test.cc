// Large reply bodies shared between the clients they go to at once: equal
// bytes are one body, different bytes never, a body is forgotten once its
// last reply is sent, a text the dispatcher keeps is taken as it is, and a
// compressed form is made once and decodes to exactly the framed body.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/answers/shared_bodies.hh"
#include "server_decoding.hh"

namespace tidemarrow::server::testing {
namespace {

std::string answer_of(char fill, std::size_t size = 200 * 1024) {
  std::string text = "[\"" + std::string(size, fill) + "\"]";
  return text;
}

SharedText own_text(std::string text) { return std::make_shared<const SpannedText>(std::move(text)); }

TEST(SharedBodiesTest, EqualBytesAreOneBodyWhileHeldAndDifferentBytesNever) {
  SharedBodies bodies;
  const SharedText first = bodies.share(own_text(answer_of('a')));
  const SharedText same = bodies.share(own_text(answer_of('a')));
  EXPECT_EQ(first.get(), same.get());

  // Same length, one byte apart (at either end or in the middle): another body.
  struct Case {
    const char* label;
    std::size_t at;
  };
  const std::string base = answer_of('a');
  for (const Case& c : {Case{"first byte", 0}, Case{"middle byte", base.size() / 2}, Case{"last byte", base.size() - 1}}) {
    std::string other = base;
    other[c.at] = 'b';
    const SharedText differs = bodies.share(own_text(other));
    EXPECT_NE(differs.get(), first.get()) << c.label;
    EXPECT_EQ(differs->joined(), other) << c.label;
  }
  EXPECT_EQ(first->joined(), base);
  EXPECT_EQ(bodies.live(), 1u);
}

TEST(SharedBodiesTest, ABodyIsForgottenOnceNoReplyHoldsIt) {
  SharedBodies bodies;
  {
    const SharedText held = bodies.share(own_text(answer_of('a')));
    const SharedText other = bodies.share(own_text(answer_of('b')));
    EXPECT_EQ(bodies.live(), 2u);
  }
  EXPECT_EQ(bodies.live(), 0u);
  const SharedText again = bodies.share(own_text(answer_of('a')));
  EXPECT_EQ(again->joined(), answer_of('a'));
  EXPECT_EQ(bodies.live(), 1u);
}

TEST(SharedBodiesTest, ATextKeptElsewhereIsTheBodyItselfAndKeepsItsCompressedFormWhileItLives) {
  SharedBodies bodies;
  SharedText kept = own_text(answer_of('k'));  // as the dispatcher keeps its answer
  std::weak_ptr<const SpannedText> packed_then;
  {
    const SharedText body = bodies.share(kept);
    EXPECT_EQ(body.get(), kept.get());
    Result<SharedBytes> packed = bodies.packed(body, ReplyEncoding::Zstd, "{\"ok\":", "}");
    ASSERT_TRUE(packed.ok());
    packed_then = packed.value();
  }
  // Every reply is sent: the text still lives, and so does its compressed
  // form, for the next reader of the same answer.
  {
    Result<SharedBytes> again = bodies.packed(bodies.share(kept), ReplyEncoding::Zstd, "{\"ok\":", "}");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().get(), packed_then.lock().get());
  }
  // Once the text goes, its compressed form goes with it, when the last
  // reply lets go.
  kept.reset();
  EXPECT_EQ(bodies.live(), 0u);
  EXPECT_FALSE(packed_then.expired());
  bodies.forget_unheld();
  EXPECT_TRUE(packed_then.expired());
}

TEST(SharedBodiesTest, ACallsOwnTextKeepsItsCompressedFormOnlyWhileAReplySendsIt) {
  SharedBodies bodies;
  const SharedText body = bodies.share(own_text(answer_of('c')));
  std::weak_ptr<const SpannedText> packed_then;
  {
    Result<SharedBytes> packed = bodies.packed(body, ReplyEncoding::Gzip, "{\"ok\":", "}");
    ASSERT_TRUE(packed.ok());
    packed_then = packed.value();
  }
  EXPECT_TRUE(packed_then.expired());
}

TEST(SharedBodiesTest, ThePackedBodyDecodesToExactlyTheFramedTextAndIsMadeOnce) {
  SharedBodies bodies;
  const std::string text = answer_of('z');
  const SharedText body = bodies.share(own_text(text));
  struct Case {
    ReplyEncoding encoding;
    std::string_view opening;
    std::string_view closing;
  };
  const std::vector<Case> cases = {
      {ReplyEncoding::Gzip, "{\"ok\":", "}"},
      {ReplyEncoding::Zstd, "{\"ok\":", "}"},
      {ReplyEncoding::Gzip, "", ""},
      {ReplyEncoding::Zstd, "{\"error\":", "}"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(*content_encoding_name(c.encoding)) + " " + std::string(c.opening);
    Result<SharedBytes> packed = bodies.packed(body, c.encoding, c.opening, c.closing);
    ASSERT_TRUE(packed.ok()) << label;
    const std::optional<std::string> decoded =
        c.encoding == ReplyEncoding::Gzip ? gunzip(packed.value()->joined()) : unzstd(packed.value()->joined());
    ASSERT_TRUE(decoded) << label;
    EXPECT_TRUE(*decoded == std::string(c.opening) + text + std::string(c.closing)) << label;
    // Asked again while the first is held: the same bytes, not made again.
    Result<SharedBytes> again = bodies.packed(body, c.encoding, c.opening, c.closing);
    ASSERT_TRUE(again.ok()) << label;
    EXPECT_EQ(again.value().get(), packed.value().get()) << label;
  }
}

TEST(SharedBodiesTest, ManyThreadsSharingAtOnceAllSeeTheirOwnBytes) {
  SharedBodies bodies;
  const SharedText kept = own_text(answer_of('k'));
  constexpr int kThreads = 16;
  std::vector<SharedText> got(kThreads);
  std::vector<SharedBytes> packed(kThreads);
  std::vector<std::thread> threads;
  // Two texts of a call's own and one kept elsewhere, in turn.
  const auto expected_of = [](int i) { return answer_of(i % 3 == 0 ? 'a' : i % 3 == 1 ? 'b' : 'k'); };
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      got[i] = bodies.share(i % 3 == 2 ? kept : own_text(expected_of(i)));
      Result<SharedBytes> p = bodies.packed(got[i], ReplyEncoding::Zstd, "{\"ok\":", "}");
      if (p.ok()) packed[i] = p.value();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    const std::string expected = expected_of(i);
    EXPECT_EQ(got[i]->joined(), expected) << i;
    ASSERT_NE(packed[i], nullptr) << i;
    EXPECT_EQ(unzstd(packed[i]->joined()), "{\"ok\":" + expected + "}") << i;
  }
}

}  // namespace
}  // namespace tidemarrow::server::testing
