#include "server/answers/stretch_packing.hh"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <zlib.h>
#include <zstd.h>

namespace tidemarrow::server {
namespace {

constexpr std::size_t kLargestInput = UINT_MAX / 2;

std::size_t total_size(const std::vector<std::string_view>& inputs) {
  std::size_t total = 0;
  for (const std::string_view input : inputs) total += input.size();
  return total;
}

// Where a run's compressed bytes are written before they are copied out at
// their size: a piece kept for long holds no spare room, and a short run
// costs no large buffer of its own.
class Scratch {
 public:
  // Room for at least `bytes` more beyond what is written.
  char* room(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) buffer_.resize(used_ + std::max(bytes, buffer_.size()));
    return buffer_.data() + used_;
  }
  std::size_t left() const { return buffer_.size() - used_; }
  void wrote(std::size_t bytes) { used_ += bytes; }
  void start() { used_ = 0; }
  std::string_view written() const { return std::string_view(buffer_.data(), used_); }

 private:
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// A raw deflate compressor (no wrapper) whose every run starts afresh and
// ends on a byte boundary with a sync flush, so that runs join.
class Deflater {
 public:
  Deflater() { ready_ = deflateInit2(&stream_, kGzipLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }

  bool run(const std::vector<std::string_view>& inputs, std::string_view& out) {
    if (!ready_ || deflateReset(&stream_) != Z_OK) return false;
    scratch_.start();
    const std::size_t total = total_size(inputs);
    // The bound of the whole, plus the flush's empty block.
    scratch_.room(deflateBound(&stream_, static_cast<uLong>(std::min(total, kLargestInput))) + 64);
    for (std::string_view input : inputs) {
      while (!input.empty()) {
        const std::string_view part = input.substr(0, kLargestInput);
        if (!step(part, Z_NO_FLUSH)) return false;
        input.remove_prefix(part.size());
      }
    }
    if (!step({}, Z_SYNC_FLUSH)) return false;
    out = scratch_.written();
    return true;
  }

 private:
  bool step(std::string_view input, int flush) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    for (;;) {
      char* at = scratch_.room(64 * 1024);
      const std::size_t room = std::min<std::size_t>(scratch_.left(), UINT_MAX);
      stream_.next_out = reinterpret_cast<Bytef*>(at);
      stream_.avail_out = static_cast<uInt>(room);
      const int result = deflate(&stream_, flush);
      scratch_.wrote(room - stream_.avail_out);
      if (result == Z_STREAM_ERROR) return false;
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return true;
    }
  }

  z_stream stream_{};
  bool ready_ = false;
  Scratch scratch_;
};

// A zstd compressor whose every run is a frame of its own.
class FrameMaker {
 public:
  FrameMaker() : context_(ZSTD_createCCtx()) {
    ready_ = context_ != nullptr &&
             !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, kZstdLevel));
  }
  FrameMaker(const FrameMaker&) = delete;
  FrameMaker& operator=(const FrameMaker&) = delete;
  ~FrameMaker() { ZSTD_freeCCtx(context_); }

  bool run(const std::vector<std::string_view>& inputs, std::string_view& out) {
    if (!ready_ || ZSTD_isError(ZSTD_CCtx_reset(context_, ZSTD_reset_session_only))) return false;
    const std::size_t total = total_size(inputs);
    if (ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context_, total))) return false;
    scratch_.start();
    scratch_.room(ZSTD_compressBound(total) + 64);
    for (const std::string_view input : inputs) {
      if (!step(input, ZSTD_e_continue)) return false;
    }
    if (!step({}, ZSTD_e_end)) return false;
    out = scratch_.written();
    return true;
  }

 private:
  bool step(std::string_view piece, ZSTD_EndDirective directive) {
    ZSTD_inBuffer input{piece.data(), piece.size(), 0};
    for (;;) {
      char* at = scratch_.room(64 * 1024);
      ZSTD_outBuffer output{at, scratch_.left(), 0};
      const std::size_t left = ZSTD_compressStream2(context_, &output, &input, directive);
      scratch_.wrote(output.pos);
      if (ZSTD_isError(left)) return false;
      if (directive == ZSTD_e_end ? left == 0 : input.pos == input.size) return true;
    }
  }

  ZSTD_CCtx* context_;
  bool ready_ = false;
  Scratch scratch_;
};

// One coding's compressor of runs.
class Runs {
 public:
  explicit Runs(ReplyEncoding encoding) : encoding_(encoding) {}

  // The run's bytes in `out`, valid until the next run.
  bool run(const std::vector<std::string_view>& inputs, std::string_view& out) {
    if (encoding_ == ReplyEncoding::Gzip) return deflater().run(inputs, out);
    return frames().run(inputs, out);
  }

 private:
  Deflater& deflater() {
    if (!deflater_) deflater_ = std::make_unique<Deflater>();
    return *deflater_;
  }
  FrameMaker& frames() {
    if (!frames_) frames_ = std::make_unique<FrameMaker>();
    return *frames_;
  }

  ReplyEncoding encoding_;
  std::unique_ptr<Deflater> deflater_;
  std::unique_ptr<FrameMaker> frames_;
};

std::uint32_t crc_of(const std::vector<std::string_view>& inputs) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::string_view input : inputs) {
    while (!input.empty()) {
      const std::string_view part = input.substr(0, kLargestInput);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size()));
      input.remove_prefix(part.size());
    }
  }
  return static_cast<std::uint32_t>(crc);
}

void append_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The body in its runs, in order: what is compressed afresh, or one kept
// stretch.
// A stretch's bytes are its spans of the text (a row's text and the ','
// before it lie apart).
struct Run {
  std::vector<std::string_view> fresh;
  const RecurringStretch* stretch = nullptr;
};

void append_spans(std::vector<std::string_view>& out, const std::vector<std::string_view>& spans) {
  out.insert(out.end(), spans.begin(), spans.end());
}

std::vector<Run> runs_of(std::string_view opening, const SpannedText& text, const RecurringStretches& stretches,
                         std::string_view closing) {
  std::vector<Run> runs(1);
  runs.back().fresh.push_back(opening);
  std::size_t at = 0;
  for (const RecurringStretch& s : stretches) {
    // Anything that does not lie where the text has room for it goes
    // afresh with the rest.
    if (s.size < kKeptStretchBytes || s.owner == nullptr || s.begin < at || s.begin > text.size() ||
        s.size > text.size() - s.begin) {
      continue;
    }
    append_spans(runs.back().fresh, text.slice(at, s.begin - at));
    runs.push_back(Run{text.slice(s.begin, s.size), &s});
    runs.emplace_back();
    at = s.begin + s.size;
  }
  append_spans(runs.back().fresh, text.slice(at, text.size() - at));
  runs.back().fresh.push_back(closing);
  return runs;
}

}  // namespace

StretchPacker::PagedBytes::PagedBytes(std::string_view bytes) : size_(bytes.size()) {
  if (bytes.empty()) return;
  const long page_size = sysconf(_SC_PAGESIZE);
  const std::size_t page = page_size > 0 ? static_cast<std::size_t>(page_size) : 4096;
  mapped_ = (bytes.size() + page - 1) / page * page;
  void* at = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) {
    mapped_ = 0;
    return;
  }
  data_ = static_cast<char*>(at);
  std::memcpy(data_, bytes.data(), bytes.size());
}

StretchPacker::PagedBytes::~PagedBytes() {
  if (data_ != nullptr) munmap(data_, mapped_);
}

std::shared_ptr<const StretchPacker::Piece> StretchPacker::find(const RecurringStretch& stretch,
                                                              ReplyEncoding encoding) const {
  const auto found = kept_.find(Key{stretch.owner.get(), encoding});
  if (found == kept_.end() || found->second.size != stretch.size) return nullptr;
  // A gone owner's address may hold a new one: only the live owner counts.
  if (found->second.owner.lock() != stretch.owner) return nullptr;
  return found->second.piece;
}

void StretchPacker::prune() {
  std::erase_if(kept_, [](const auto& entry) { return entry.second.owner.expired(); });
}

Result<std::string> StretchPacker::pack(ReplyEncoding encoding, std::string_view opening, std::string_view text,
                                        const RecurringStretches& stretches, std::string_view closing) {
  SpannedText spanned;
  spanned.append_kept(text, nullptr);
  TRY_ASSIGN(const SpannedText body, pack(encoding, opening, spanned, stretches, closing));
  return body.joined();
}

Result<SpannedText> StretchPacker::pack(ReplyEncoding encoding, std::string_view opening, const SpannedText& text,
                                        const RecurringStretches& stretches, std::string_view closing) {
  if (encoding == ReplyEncoding::Identity) {
    std::vector<std::string_view> whole{opening};
    append_spans(whole, text.spans());
    whole.push_back(closing);
    TRY_ASSIGN(std::string body, encode_reply(encoding, whole));
    return SpannedText(std::move(body));
  }
  const bool gzip = encoding == ReplyEncoding::Gzip;
  const std::vector<Run> runs = runs_of(opening, text, stretches, closing);

  std::vector<std::shared_ptr<const Piece>> pieces(runs.size());
  {
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].stretch != nullptr) pieces[i] = find(*runs[i].stretch, encoding);
    }
  }
  // Compressed outside the lock: another answer's packing need not wait.
  Runs compress(encoding);
  std::vector<std::size_t> made;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (pieces[i]) continue;
    if (runs[i].stretch == nullptr && total_size(runs[i].fresh) == 0) {
      // Nothing between two kept stretches: no frame or block at all.
      pieces[i] = std::make_shared<const Piece>();
      continue;
    }
    const std::vector<std::string_view>& inputs = runs[i].fresh;
    std::string_view bytes;
    if (!compress.run(inputs, bytes)) return make_error("Could not compress the reply");
    std::shared_ptr<Piece> piece;
    if (runs[i].stretch != nullptr) {
      piece = std::make_shared<Piece>(bytes);
      if (!piece->paged.ok()) return make_error("Could not compress the reply");
    } else {
      piece = std::make_shared<Piece>();
      piece->fresh.assign(bytes);
    }
    if (gzip) piece->crc = crc_of(inputs);
    pieces[i] = std::move(piece);
    if (runs[i].stretch != nullptr) made.push_back(i);
  }
  if (!made.empty()) {
    const std::lock_guard lock(mutex_);
    prune();
    for (const std::size_t i : made) {
      const RecurringStretch& s = *runs[i].stretch;
      kept_[Key{s.owner.get(), encoding}] = Kept{s.owner, s.size, pieces[i]};
    }
  }

  // The body is spans of the pieces themselves, each kept alive by the
  // body: the kept pieces are not copied for every answer.
  SpannedText out;
  if (gzip) {
    // The gzip header: deflate, no name, no time, unknown system.
    out.append_kept(std::string_view("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10), nullptr);
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    out.append_kept(pieces[i]->bytes(), pieces[i]);
    if (!gzip) continue;
    const std::size_t run_length = total_size(runs[i].fresh);
    crc = crc32_combine(crc, pieces[i]->crc, static_cast<z_off_t>(run_length));
    length += run_length;
  }
  if (gzip) {
    // The last block: final, fixed codes, nothing but its end.
    std::string trailer("\x03\x00", 2);
    append_le32(trailer, static_cast<std::uint32_t>(crc));
    append_le32(trailer, static_cast<std::uint32_t>(length & 0xffffffffu));
    out.append_owned(std::move(trailer));
  }
  return out;
}

std::size_t StretchPacker::kept() const {
  const std::lock_guard lock(mutex_);
  return kept_.size();
}

}  // namespace tidemarrow::server
