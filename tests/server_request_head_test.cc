// The pure parts of keeping connections: judging a request's head before
// the HTTP library reads it, and counting connections per address.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/connections/connection_gate.hh"
#include "server/connections/request_head.hh"

namespace tidemarrow::server {
namespace {

// The cap is inclusive: a length of 1000 is accepted and 1001 gets status 413.
constexpr std::uint64_t kCap = 1000;

// Each entry is put in as it stands with only its line end added, so a case can hold a folded line
// or one without a colon. The request line and Host stay well formed, which leaves the entries as
// the only reason for a refusal.
std::string head_of(const std::vector<std::string>& headers) {
  std::string head = "POST /api/invoke/echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const std::string& h : headers) head += h + "\r\n";
  return head + "\r\n";
}

TEST(RequestHeadTest, TheHeadEndsAtItsEmptyLineAndEveryLineEndsInCrLf) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::size_t> end;
    bool malformed;
  };
  // This is 16 + 9 + 2 = 27 bytes. The expected end is the offset just past the empty line, so it
  // stays 27 when a body or a second request follows.
  const std::string whole = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // No end has two meanings. Without malformed, more bytes may still complete the head, as with
  // the 26 bytes that lack the last line feed; with malformed, waiting is no use.
  const std::vector<Case> cases = {
      {"complete", whole, whole.size(), false},
      {"with the body after it", whole + "{\"a\":1}", whole.size(), false},
      {"with the next request after it", whole + whole, whole.size(), false},
      {"not yet complete", whole.substr(0, whole.size() - 1), std::nullopt, false},
      {"only the request line so far", "GET / HTTP/1.1\r\n", std::nullopt, false},
      {"nothing yet", "", std::nullopt, false},
      {"a bare line feed", "GET / HTTP/1.1\nHost: x\r\n\r\n", std::nullopt, true},
      {"a header ending in a bare line feed", "GET / HTTP/1.1\r\nContent-Length: 5\n\r\n", std::nullopt, true},
      {"an empty line first", "\r\nGET / HTTP/1.1\r\n\r\n", std::nullopt, true},
  };
  for (const Case& c : cases) {
    const HeadScan scan = scan_request_head(c.bytes);
    EXPECT_EQ(scan.end, c.end) << c.what;
    EXPECT_EQ(scan.malformed, c.malformed) << c.what;
  }
}

TEST(RequestHeadTest, TheBodysFramingMustBeCertain) {
  struct Case {
    const char* what;
    std::vector<std::string> headers;
    int status;  // 0: accepted
    std::string_view text;
    // The defaults serve the refused cases, where neither kind nor length is compared.
    BodyFraming::Kind kind = BodyFraming::Kind::Length;
    std::uint64_t length = 0;
  };
  // Equal repeated lengths are accepted, different ones conflict, and a list inside one header is
  // a bad length. Ten gigabytes does not fit in 32 bits but is still a number, so it gets 413; the
  // 23-digit length does not fit in 64 bits and gets 400. Transfer-Encoding is accepted only as a
  // single "chunked" in any case, without a length beside it.
  const std::vector<Case> cases = {
      {"no body", {}, 0, "", BodyFraming::Kind::Length, 0},
      {"a length", {"Content-Length: 12"}, 0, "", BodyFraming::Kind::Length, 12},
      {"a length at the cap", {"content-length:1000"}, 0, "", BodyFraming::Kind::Length, 1000},
      {"the same length twice", {"Content-Length: 7", "CONTENT-LENGTH: 7"}, 0, "", BodyFraming::Kind::Length, 7},
      {"chunked", {"Transfer-Encoding: Chunked"}, 0, "", BodyFraming::Kind::Chunked, 0},
      {"over the cap", {"Content-Length: 1001"}, 413, "Request body too large"},
      {"ten gigabytes", {"Content-Length: 10737418240"}, 413, "Request body too large"},
      {"two lengths", {"Content-Length: 5", "Content-Length: 50"}, 400, kConflictingLengthText},
      {"a list of lengths", {"Content-Length: 5, 50"}, 400, kBadContentLengthText},
      {"a signed length", {"Content-Length: +5"}, 400, kBadContentLengthText},
      {"an escaped length", {"Content-Length: %35"}, 400, kBadContentLengthText},
      {"an empty length", {"Content-Length:"}, 400, kBadContentLengthText},
      {"a length past any number", {"Content-Length: 99999999999999999999999"}, 400, kBadContentLengthText},
      {"gzip", {"Transfer-Encoding: gzip"}, 400, kBadTransferEncodingText},
      {"gzip then chunked", {"Transfer-Encoding: gzip, chunked"}, 400, kBadTransferEncodingText},
      {"chunked twice", {"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"}, 400,
       kBadTransferEncodingText},
      {"chunked with a length", {"Transfer-Encoding: chunked", "Content-Length: 5"}, 400, kBadTransferEncodingText},
      {"a folded line", {"X-Note: a", " Content-Length: 5"}, 400, kMalformedHeadText},
      {"a line without a colon", {"Content-Length 5"}, 400, kMalformedHeadText},
      {"a line without a name", {": 5"}, 400, kMalformedHeadText},
      // A proxy in front might read it as the length, the library would not.
      {"a name with a blank", {"Content-Length : 50"}, 400, kMalformedHeadText},
  };
  for (const Case& c : cases) {
    const HeadVerdict verdict = judge_request_head(head_of(c.headers), kCap);
    if (c.status == 0) {
      // Stops the test here if the head was refused, since the next lines dereference framing; the
      // refusal's text then says why.
      ASSERT_TRUE(verdict.framing) << c.what << ": " << verdict.refusal.text;
      EXPECT_EQ(verdict.framing->kind, c.kind) << c.what;
      EXPECT_EQ(verdict.framing->length, c.length) << c.what;
    } else {
      EXPECT_FALSE(verdict.framing) << c.what;
      EXPECT_EQ(verdict.refusal.status, c.status) << c.what;
      EXPECT_EQ(verdict.refusal.text, c.text) << c.what;
    }
  }
}

TEST(RequestHeadTest, AChunkedBodyEndsAfterItsLastChunkAndTrailers) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::size_t> end;
    bool malformed;
  };
  // The end counts from the first byte of the body. In the first case that is 3 for the size line,
  // 4 for the data, 3 for the zero chunk and 2 for the empty line: 12. With the trailer it is 3 +
  // 3 + 3 + 8 + 2 = 19. The size 1000000000000000 is hex for 2^60, which fits in 64 bits and is
  // refused all the same. For "1\r\nxy" the scan needs a line end after one byte and finds 'y'.
  const std::vector<Case> cases = {
      {"one chunk", "2\r\n{}\r\n0\r\n\r\n", 12, false},
      {"what follows is the next request", "2\r\n{}\r\n0\r\n\r\nPOST", 12, false},
      {"hex sizes and extensions", "A;x=1\r\n0123456789\r\n0\r\n\r\n", 24, false},
      {"trailers", "1\r\nx\r\n0\r\nX-T: 1\r\n\r\n", 19, false},
      {"not all there", "5\r\nab", std::nullopt, false},
      {"no last chunk yet", "2\r\n{}\r\n", std::nullopt, false},
      {"no empty line yet", "0\r\n", std::nullopt, false},
      {"a size not hex", "g\r\nx\r\n0\r\n\r\n", std::nullopt, true},
      {"no size", "\r\n", std::nullopt, true},
      {"a size past any cap", "1000000000000000\r\n", std::nullopt, true},
      {"data longer than its size", "1\r\nxy\r\n0\r\n\r\n", std::nullopt, true},
  };
  for (const Case& c : cases) {
    const ChunkedScan scan = scan_chunked_body(c.bytes);
    EXPECT_EQ(scan.end, c.end) << c.what;
    EXPECT_EQ(scan.malformed, c.malformed) << c.what;
  }
}

TEST(ConnectionGateTest, AdmitsUnderBothCapsAndFreesAPlaceWithEachPass) {
  // The two caps differ so that each can be reached alone.
  ConnectionGate gate(/*total=*/3, /*per_address=*/2);
  std::optional<ConnectionGate::Pass> a1 = gate.admit("192.0.2.1");
  std::optional<ConnectionGate::Pass> a2 = gate.admit("192.0.2.1");
  ASSERT_TRUE(a1 && a2);
  // Two of three places are taken, so the total still has room and only the address's cap can
  // refuse.
  EXPECT_FALSE(gate.admit("192.0.2.1")) << "over the address's cap";
  std::optional<ConnectionGate::Pass> b1 = gate.admit("192.0.2.2");
  ASSERT_TRUE(b1);
  // This address has nothing open, so only the total can refuse.
  EXPECT_FALSE(gate.admit("192.0.2.3")) << "over the total cap";
  // The two refused attempts must not have taken a place.
  EXPECT_EQ(gate.open(), 3u);

  // Destroying the pass is what gives the place back. The total falls to 2, which lets in the
  // address just refused.
  a1.reset();
  EXPECT_EQ(gate.open_from("192.0.2.1"), 1u);
  std::optional<ConnectionGate::Pass> c1 = gate.admit("192.0.2.3");
  EXPECT_TRUE(c1);
  {
    // The place moves along with the pass and is freed when this block ends. If the moved-from
    // pass still held it, the reset below would free it too early and the count would be 0 instead
    // of 1.
    const ConnectionGate::Pass moved = std::move(*c1);
    c1.reset();  // the moved-from pass holds nothing
    EXPECT_EQ(gate.open_from("192.0.2.3"), 1u);
  }
  EXPECT_EQ(gate.open_from("192.0.2.3"), 0u);
  // The passes still held are a2 and b1.
  EXPECT_EQ(gate.open(), 2u);
}

}  // namespace
}  // namespace tidemarrow::server
