#pragma once
// Compressed answers made mostly of pieces compressed before. After a
// one-row write the next timeline answer repeats every other row's text
// byte for byte (see base/recurring_stretches.hh), and compressing the whole
// answer again would cost far more than the write itself. So each stretch
// an answer repeats is compressed on its own, once, and kept while what
// holds its bytes lives; an answer's compressed form is those pieces joined
// with the rest compressed afresh:
// - gzip: each piece a raw deflate run that ends on a byte boundary (a
//   sync flush) and refers to nothing before it, so that pieces join into
//   one deflate stream; the stream's check is each piece's CRC-32 combined;
// - zstd: each piece a frame of its own; a body of several frames is one
//   zstd stream.
// Decompressed, the body is exactly the one a compression of the whole
// text gives.
//
//   StretchPacker packer;
//   Result<SpannedText> body = packer.pack(ReplyEncoding::Gzip, opening, spanned_text, stretches, closing);
//
// Thread-safe.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/recurring_stretches.hh"
#include "base/result.hh"
#include "base/spanned_text.hh"
#include "server/answers/reply_encoding.hh"

namespace tidemarrow::server {

// Stretches shorter than this are compressed afresh with what lies around
// them: compressed alone, a short piece would shrink far less than the
// whole, and it costs little to compress again.
inline constexpr std::size_t kKeptStretchBytes = 8 * 1024;

class StretchPacker {
 public:
  StretchPacker() = default;
  StretchPacker(const StretchPacker&) = delete;
  StretchPacker& operator=(const StretchPacker&) = delete;

  // `opening`, `text` and `closing` compressed with `encoding` (not
  // Identity) as one body, the stretches of `text` taken from what was kept
  // for them when their owners and sizes match.
  Result<std::string> pack(ReplyEncoding encoding, std::string_view opening, std::string_view text,
                           const RecurringStretches& stretches, std::string_view closing);
  // The same for a text held in spans, the body in spans too: the kept
  // pieces where they lie (each held by the body), between the bytes made
  // for this answer.
  Result<SpannedText> pack(ReplyEncoding encoding, std::string_view opening, const SpannedText& text,
                           const RecurringStretches& stretches, std::string_view closing);

  // The compressed pieces kept now (for tests).
  std::size_t kept() const;

 private:
  // Bytes on pages of their own. A kept piece outlives many answers, each
  // megabytes written and freed around it: held on the heap, such pieces
  // would pin the freed room around them, and the service would hold
  // several answers' worth of memory it no longer uses.
  class PagedBytes {
   public:
    PagedBytes() = default;
    explicit PagedBytes(std::string_view bytes);
    PagedBytes(const PagedBytes&) = delete;
    PagedBytes& operator=(const PagedBytes&) = delete;
    ~PagedBytes();
    bool ok() const { return size_ == 0 || data_ != nullptr; }
    std::string_view view() const { return std::string_view(data_, size_); }

   private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
  };
  struct Piece {
    Piece() = default;
    explicit Piece(std::string_view kept) : paged(kept) {}
    // A kept stretch's bytes lie in `paged`, the rest in `fresh`.
    PagedBytes paged;
    std::string fresh;
    // The CRC-32 of the plain bytes (gzip only).
    std::uint32_t crc = 0;
    std::string_view bytes() const { return fresh.empty() ? paged.view() : std::string_view(fresh); }
  };
  struct Kept {
    std::weak_ptr<const void> owner;
    std::size_t size = 0;
    std::shared_ptr<const Piece> piece;
  };
  using Key = std::pair<const void*, ReplyEncoding>;

  // The piece kept for `stretch`, or nothing. Under `mutex_`.
  std::shared_ptr<const Piece> find(const RecurringStretch& stretch, ReplyEncoding encoding) const;
  // Forgets the pieces whose owners are gone. Under `mutex_`.
  void prune();

  mutable std::mutex mutex_;
  std::map<Key, Kept> kept_;
};

}  // namespace tidemarrow::server
