// Large reply bodies shared between the clients they go to at once: equal
// bytes are one body, different bytes never, a body is forgotten once its
// last reply is sent, and its compressed form is made once and decodes to
// exactly the framed body.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/shared_bodies.hh"
#include "server_decoding.hh"

namespace tidemarrow::server::testing {
namespace {

std::string answer_of(char fill, std::size_t size = 200 * 1024) {
  std::string text = "[\"" + std::string(size, fill) + "\"]";
  return text;
}

TEST(SharedBodiesTest, EqualBytesAreOneBodyWhileHeldAndDifferentBytesNever) {
  SharedBodies bodies;
  const std::shared_ptr<const SharedBody> first = bodies.share(answer_of('a'));
  const std::shared_ptr<const SharedBody> same = bodies.share(answer_of('a'));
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
    const std::shared_ptr<const SharedBody> differs = bodies.share(other);
    EXPECT_NE(differs.get(), first.get()) << c.label;
    EXPECT_EQ(differs->text(), other) << c.label;
  }
  EXPECT_EQ(first->text(), base);
  EXPECT_EQ(bodies.live(), 1u);
}

TEST(SharedBodiesTest, ABodyIsForgottenOnceNoReplyHoldsIt) {
  SharedBodies bodies;
  {
    const std::shared_ptr<const SharedBody> held = bodies.share(answer_of('a'));
    const std::shared_ptr<const SharedBody> other = bodies.share(answer_of('b'));
    EXPECT_EQ(bodies.live(), 2u);
  }
  EXPECT_EQ(bodies.live(), 0u);
  const std::shared_ptr<const SharedBody> again = bodies.share(answer_of('a'));
  EXPECT_EQ(again->text(), answer_of('a'));
  EXPECT_EQ(bodies.live(), 1u);
}

TEST(SharedBodiesTest, ThePackedBodyDecodesToExactlyTheFramedTextAndIsMadeOnce) {
  SharedBodies bodies;
  const std::string text = answer_of('z');
  const std::shared_ptr<const SharedBody> body = bodies.share(text);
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
    Result<std::shared_ptr<const std::string>> packed = body->packed(c.encoding, c.opening, c.closing);
    ASSERT_TRUE(packed.ok()) << label;
    const std::optional<std::string> decoded =
        c.encoding == ReplyEncoding::Gzip ? gunzip(*packed.value()) : unzstd(*packed.value());
    ASSERT_TRUE(decoded) << label;
    EXPECT_TRUE(*decoded == std::string(c.opening) + text + std::string(c.closing)) << label;
    // Asked again while the first is held: the same bytes, not made again.
    Result<std::shared_ptr<const std::string>> again = body->packed(c.encoding, c.opening, c.closing);
    ASSERT_TRUE(again.ok()) << label;
    EXPECT_EQ(again.value().get(), packed.value().get()) << label;
  }
}

TEST(SharedBodiesTest, ManyThreadsSharingAtOnceAllSeeTheirOwnBytes) {
  SharedBodies bodies;
  constexpr int kThreads = 16;
  std::vector<std::shared_ptr<const SharedBody>> got(kThreads);
  std::vector<std::shared_ptr<const std::string>> packed(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      got[i] = bodies.share(answer_of(i % 2 == 0 ? 'a' : 'b'));
      Result<std::shared_ptr<const std::string>> p = got[i]->packed(ReplyEncoding::Zstd, "{\"ok\":", "}");
      if (p.ok()) packed[i] = p.value();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    const std::string expected = answer_of(i % 2 == 0 ? 'a' : 'b');
    EXPECT_EQ(got[i]->text(), expected) << i;
    ASSERT_NE(packed[i], nullptr) << i;
    EXPECT_EQ(unzstd(*packed[i]), "{\"ok\":" + expected + "}") << i;
  }
}

}  // namespace
}  // namespace tidemarrow::server::testing
