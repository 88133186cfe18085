// Compressed answers joined from pieces kept for the stretches they repeat:
// every body decodes to exactly the framed text, in both codings, whatever
// the stretches say; a piece is taken again only for the same live owner
// and size, and is forgotten with its owner.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/answers/stretch_packing.hh"
#include "server_decoding.hh"

namespace tidemarrow::server::testing {
namespace {

constexpr std::string_view kOpening = "{\"ok\":";
constexpr std::string_view kClosing = ",\"version\":\"v1\"}";

// Text that compresses somewhat, as JSON does, different for each seed.
std::string row_text(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) {
    out += "{\"id\":\"slot-" + std::to_string(random() % 100000) + "\",\"title\":\"Task " +
           std::to_string(random() % 977) + "\"}";
  }
  out.resize(size);
  return out;
}

std::shared_ptr<const void> owner() { return std::make_shared<int>(0); }

std::optional<std::string> decoded(ReplyEncoding encoding, const std::string& body) {
  return encoding == ReplyEncoding::Gzip ? gunzip(body) : unzstd(body);
}

// The text of rows joined by ',' between a head and a tail, with the
// stretches of its rows as the kept answer names them (each with the ','
// before it but the first).
struct Answer {
  std::string text;
  RecurringStretches stretches;
};

Answer answer_of(const std::vector<std::pair<std::string, std::shared_ptr<const void>>>& rows) {
  Answer a;
  a.text = "{\"head\":[1,2,3],\"slots\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t from = a.text.size();
    if (i > 0) a.text += ',';
    a.text += rows[i].first;
    a.stretches.push_back(RecurringStretch{from, a.text.size() - from, rows[i].second});
  }
  a.text += "],\"tail\":\"end\"}";
  return a;
}

TEST(StretchPackingTest, EveryBodyDecodesToTheFramedTextWhateverTheStretchesSay) {
  const std::string text = row_text(1, 120 * 1024);
  const auto a = owner();
  const auto b = owner();
  struct Case {
    const char* label;
    RecurringStretches stretches;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"the whole text", {{0, text.size(), a}}},
      {"two with a gap", {{100, 20 * 1024, a}, {40 * 1024, 30 * 1024, b}}},
      {"touching", {{0, 60 * 1024, a}, {60 * 1024, text.size() - 60 * 1024, b}}},
      {"too short to keep", {{10, 100, a}, {200, 3000, b}}},
      {"overlapping: the second goes afresh", {{0, 60 * 1024, a}, {50 * 1024, 30 * 1024, b}}},
      {"past the end", {{text.size() - 10, 20 * 1024, a}, {text.size() + 5, 10 * 1024, b}}},
      {"without an owner", {{0, 20 * 1024, nullptr}}},
      {"empty text stretch", {{5, 0, a}}},
  };
  for (const ReplyEncoding encoding : {ReplyEncoding::Gzip, ReplyEncoding::Zstd}) {
    for (const Case& c : cases) {
      StretchPacker packer;
      // Twice: made afresh, then from what the first packing kept.
      for (int round = 0; round < 2; ++round) {
        const Result<std::string> body = packer.pack(encoding, kOpening, text, c.stretches, kClosing);
        ASSERT_TRUE(body.ok()) << c.label;
        EXPECT_EQ(decoded(encoding, *body), std::string(kOpening) + text + std::string(kClosing))
            << c.label << " round " << round;
      }
    }
  }
}

TEST(StretchPackingTest, AnAnswerRepeatingMostRowsDecodesRightAndKeepsOnlyLiveRowsPieces) {
  for (const ReplyEncoding encoding : {ReplyEncoding::Gzip, ReplyEncoding::Zstd}) {
    StretchPacker packer;
    std::vector<std::pair<std::string, std::shared_ptr<const void>>> rows;
    for (std::uint32_t i = 0; i < 6; ++i) rows.emplace_back(row_text(i, 20 * 1024 + i * 1000), owner());
    std::mt19937 random(7);
    for (int step = 0; step < 12; ++step) {
      const Answer answer = answer_of(rows);
      const Result<std::string> body = packer.pack(encoding, kOpening, answer.text, answer.stretches, kClosing);
      ASSERT_TRUE(body.ok());
      ASSERT_EQ(decoded(encoding, *body), std::string(kOpening) + answer.text + std::string(kClosing))
          << "step " << step;
      // The next state: one row written again (a new owner, another text,
      // another length), now and then a row gone or a row added.
      const std::size_t changed = random() % rows.size();
      rows[changed] = {row_text(100 + step, 18 * 1024 + (random() % 4000)), owner()};
      if (step % 4 == 1) rows.erase(rows.begin());
      if (step % 4 == 3) rows.emplace_back(row_text(200 + step, 25 * 1024), owner());
    }
    // Pieces of rows no longer held go once another packing stores its own.
    rows.emplace_back(row_text(999, 30 * 1024), owner());
    const Answer grown = answer_of(rows);
    ASSERT_TRUE(packer.pack(encoding, kOpening, grown.text, grown.stretches, kClosing).ok());
    EXPECT_LE(packer.kept(), rows.size());
  }
}

TEST(StretchPackingTest, APieceIsTakenAgainOnlyForItsLiveOwnerAndSize) {
  for (const ReplyEncoding encoding : {ReplyEncoding::Gzip, ReplyEncoding::Zstd}) {
    StretchPacker packer;
    const std::string first = row_text(1, 40 * 1024);
    const std::string second = row_text(2, 40 * 1024);
    {
      // The owner goes; a new owner may be made at the same address with
      // other bytes of the same size.
      auto gone = std::make_shared<int>(1);
      ASSERT_TRUE(packer.pack(encoding, kOpening, first, {{0, first.size(), gone}}, kClosing).ok());
    }
    for (int i = 0; i < 4; ++i) {
      auto fresh = std::make_shared<int>(2);
      const Result<std::string> body = packer.pack(encoding, kOpening, second, {{0, second.size(), fresh}}, kClosing);
      ASSERT_TRUE(body.ok());
      EXPECT_EQ(decoded(encoding, *body), std::string(kOpening) + second + std::string(kClosing));
    }
    // The same owner with another size: its bytes are not the kept ones.
    const auto held = owner();
    ASSERT_TRUE(packer.pack(encoding, kOpening, first, {{0, first.size(), held}}, kClosing).ok());
    const Result<std::string> shorter =
        packer.pack(encoding, kOpening, second, {{1, second.size() - 1, held}}, kClosing);
    ASSERT_TRUE(shorter.ok());
    EXPECT_EQ(decoded(encoding, *shorter), std::string(kOpening) + second + std::string(kClosing));
  }
}

}  // namespace
}  // namespace tidemarrow::server::testing
