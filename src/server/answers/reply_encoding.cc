/*
 * Picks a coding for a reply from the client's Accept-Encoding value and compresses the body's
 * pieces into one string. The header is split into weights for gzip, zstd and "*", and the heavier
 * of the two codings wins if its weight is above zero. Encoding adds up the piece sizes first,
 * because both compressors size their output by that total and zstd is also told it up front.
 * Nothing is shared between calls: each one sets up its own compressor and frees it on every way
 * out.
 */
#include "server/answers/reply_encoding.hh"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "base/ascii.hh"

namespace tidemarrow::server {
namespace {

// Weights in thousandths, as the header writes them ("q=0.125").
constexpr int kFullWeight = 1000;

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}


// "1", "1.0", "0", "0.5", "0.125": at most three decimals, never above 1.
// Anything else refuses the coding: a client that writes its weight wrongly
// gets the plain body, which it can always read.
int weight_of(std::string_view text) {
  // An empty text gives 0 as well, so "q=" refuses the coding instead of counting as full weight.
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return 0;
  int weight = text[0] == '1' ? kFullWeight : 0;
  if (text.size() == 1) return weight;
  // Five characters hold a digit, the point and three decimals. "1." passes too and stays at 1000,
  // since no decimals follow.
  if (text[1] != '.' || text.size() > 5) return 0;
  int scale = 100;
  for (const char c : text.substr(2)) {
    if (c < '0' || c > '9') return 0;
    // For "0.125" the scale runs 100, 10, 1 and the sum is 100 + 20 + 5 = 125. "1.001" reaches
    // 1001 and is refused at the end.
    weight += (c - '0') * scale;
    scale /= 10;
  }
  return weight > kFullWeight ? 0 : weight;
}

// What a header says of one coding: unnamed, or named with its weight.
struct Listing {
  std::optional<int> weight;
  void add(int w) {
    // A refusal stands even if the coding is also named elsewhere.
    if (weight == 0) return;
    // Of several accepting weights the highest stays: 0.5 and then 0.8 leave 800. A later 0
    // replaces either of them.
    weight = w == 0 ? 0 : std::max(weight.value_or(0), w);
  }
};

struct Listings {
  Listing gzip;
  Listing zstd;
  Listing any;
};

// Unknown codings are parsed like the others and then dropped. "gzip;q=0.5, zstd" leaves gzip at
// 500, zstd at 1000 and "*" unnamed.
Listings listings_of(std::string_view header) {
  Listings out;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    const std::string_view element = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);

    const std::size_t semicolon = element.find(';');
    const std::string_view name = trimmed(element.substr(0, semicolon));
    // Stray commas, as in "gzip,,zstd", give empty elements, which are legal and skipped.
    if (name.empty()) continue;
    int weight = kFullWeight;
    std::string_view params = semicolon == std::string_view::npos ? std::string_view() : element.substr(semicolon + 1);
    while (!params.empty()) {
      const std::size_t next = params.find(';');
      const std::string_view param = params.substr(0, next);
      params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
      const std::size_t equals = param.find('=');
      if (equals == std::string_view::npos) continue;
      // Other parameters are ignored, and if q is given twice the last one counts.
      if (equal_ignoring_ascii_case(trimmed(param.substr(0, equals)), "q")) weight = weight_of(trimmed(param.substr(equals + 1)));
    }
    if (equal_ignoring_ascii_case(name, "gzip") || equal_ignoring_ascii_case(name, "x-gzip")) {
      out.gzip.add(weight);
    } else if (equal_ignoring_ascii_case(name, "zstd")) {
      out.zstd.add(weight);
    } else if (name == "*") {
      out.any.add(weight);
    }
  }
  return out;
}

// A coding's own weight, even 0, goes before that of "*": with "zstd;q=0, *" zstd stays at 0 while
// gzip gets 1000. Named by neither, it counts as refused.
int effective_weight(const Listing& coding, const Listing& any) { return coding.weight.value_or(any.weight.value_or(0)); }

// Output is taken in pieces of this size; the compressed body is about a
// tenth of the text, so it grows only a few times.
constexpr std::size_t kOutputStep = 256 * 1024;

Result<std::string> gzip_of(const std::vector<std::string_view>& pieces, std::size_t total) {
  z_stream stream{};
  // 15 window bits, +16 for the gzip wrapper.
  if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return make_error("Could not start compressing the reply");
  }
  // Made only after deflateInit2 succeeded, so that deflateEnd runs on each return below. The
  // stream itself lives on the stack; the deleter frees just what zlib allocated for it.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> ended(&stream, deflateEnd);
  std::string out;
  out.reserve(total / 8 + 1024);
  const auto run = [&](std::string_view input, int flush) -> bool {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    for (;;) {
      const std::size_t had = out.size();
      out.resize(had + kOutputStep);
      // Set anew each round, because the resize may have moved the string's bytes.
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + had);
      stream.avail_out = static_cast<uInt>(kOutputStep);
      const int result = deflate(&stream, flush);
      out.resize(out.size() - stream.avail_out);
      if (result == Z_STREAM_ERROR) return false;
      // Without a flush the input is done once zlib has read all of it and left output space over;
      // a full output step may mean more is waiting. Finishing goes on until zlib reports the end
      // of the stream.
      if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0) return true;
    }
  };
  // zlib counts its input in a uInt, so a longer piece is fed in parts that fit.
  constexpr std::size_t kLargestInput = UINT_MAX / 2;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const std::string_view part = piece.substr(0, kLargestInput);
      if (!run(part, Z_NO_FLUSH)) return make_error("Could not compress the reply");
      piece.remove_prefix(part.size());
    }
  }
  // Writes out what deflate still holds back, and the gzip trailer; without it the stream would be
  // cut short.
  if (!run({}, Z_FINISH)) return make_error("Could not compress the reply");
  return out;
}

Result<std::string> zstd_of(const std::vector<std::string_view>& pieces, std::size_t total) {
  const std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  // The pledged size must equal the bytes fed in, or zstd fails when the frame ends; `total` is
  // therefore the exact sum of the pieces.
  if (!context || ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kZstdLevel)) ||
      ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context.get(), total))) {
    return make_error("Could not start compressing the reply");
  }
  std::string out;
  out.reserve(total / 8 + 1024);
  const auto run = [&](std::string_view piece, ZSTD_EndDirective directive) -> bool {
    ZSTD_inBuffer input{piece.data(), piece.size(), 0};
    for (;;) {
      const std::size_t had = out.size();
      out.resize(had + kOutputStep);
      ZSTD_outBuffer output{out.data() + had, kOutputStep, 0};
      const std::size_t left = ZSTD_compressStream2(context.get(), &output, &input, directive);
      out.resize(had + output.pos);
      if (ZSTD_isError(left)) return false;
      // When ending, zstd returns how much it still has to flush, so 0 means the frame is
      // complete. While continuing, it is enough that the piece was read: what zstd buffers comes
      // out later.
      if (directive == ZSTD_e_end ? left == 0 : input.pos == input.size) return true;
    }
  };
  for (const std::string_view piece : pieces) {
    if (!run(piece, ZSTD_e_continue)) return make_error("Could not compress the reply");
  }
  if (!run({}, ZSTD_e_end)) return make_error("Could not compress the reply");
  return out;
}

}  // namespace

std::optional<std::string_view> content_encoding_name(ReplyEncoding encoding) {
  switch (encoding) {
    case ReplyEncoding::Gzip: return "gzip";
    case ReplyEncoding::Zstd: return "zstd";
    case ReplyEncoding::Identity: break;
  }
  return std::nullopt;
}

ReplyEncoding choose_reply_encoding(std::optional<std::string_view> accept_encoding, std::size_t body_size) {
  if (!accept_encoding || body_size <= kCompressAboveBytes) return ReplyEncoding::Identity;
  const Listings listed = listings_of(*accept_encoding);
  const int zstd = effective_weight(listed.zstd, listed.any);
  const int gzip = effective_weight(listed.gzip, listed.any);
  // "gzip, *;q=0.5" gives gzip 1000 against zstd 500 and picks gzip; a bare "*" gives both 1000
  // and picks zstd.
  if (zstd > 0 && zstd >= gzip) return ReplyEncoding::Zstd;
  if (gzip > 0) return ReplyEncoding::Gzip;
  return ReplyEncoding::Identity;
}

Result<std::string> encode_reply(ReplyEncoding encoding, std::initializer_list<std::string_view> pieces) {
  // Copies only the views; the texts they point to must outlive the call.
  return encode_reply(encoding, std::vector<std::string_view>(pieces));
}

Result<std::string> encode_reply(ReplyEncoding encoding, const std::vector<std::string_view>& pieces) {
  std::size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  switch (encoding) {
    case ReplyEncoding::Gzip: return gzip_of(pieces, total);
    case ReplyEncoding::Zstd: return zstd_of(pieces, total);
    case ReplyEncoding::Identity: break;
  }
  // Identity joins the pieces unchanged, so the result is a full copy of the body.
  std::string out;
  out.reserve(total);
  for (const std::string_view piece : pieces) out += piece;
  return out;
}

}  // namespace tidemarrow::server
