#pragma once
// A large text held as the spans it is made of, where they already lie. A
// whole timeline answer is mostly its rows' texts, each kept on its own;
// joining them into one new string for every answer would copy megabytes
// and map fresh pages for them, only for the transport to send the copy and
// drop it. So an answer is a list of spans, each kept alive by what holds
// its bytes, and whoever needs one string joins them there.
//
//   SpannedText text;
//   text.append_owned("{\"rows\":[");           // its own bytes
//   text.append_kept(row->view(), row_storage);  // bytes another keeps
//   text.append_kept("]}", nullptr);             // a constant
//   std::string whole = text.joined();
//
// Built once, then shared and never changed (held as
// std::shared_ptr<const SpannedText>), so that many replies may send the
// same spans at once.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tidemarrow {

class SpannedText {
 public:
  SpannedText() = default;
  // One span: `whole`, kept here.
  explicit SpannedText(std::string whole);
  // One span: the text `whole` holds, kept alive here.
  explicit SpannedText(std::shared_ptr<const std::string> whole);
  SpannedText(const SpannedText&) = default;
  SpannedText& operator=(const SpannedText&) = default;
  SpannedText(SpannedText&&) = default;
  SpannedText& operator=(SpannedText&&) = default;

  // `bytes` kept here (their place never moves once appended).
  void append_owned(std::string bytes);
  // `bytes` lying in what `keeper` holds (nothing for a constant), which
  // lives at least as long as this text.
  void append_kept(std::string_view bytes, std::shared_ptr<const void> keeper);

  const std::vector<std::string_view>& spans() const { return spans_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // What holds the spans' bytes, with the count of spans once its last one
  // is passed: a reader going through the spans in turn (a reply being
  // sent) may let each go there, so that a text no longer kept gives its
  // memory back as it is sent rather than once all of it is. A keeper may
  // come more than once, once for each run of spans it holds.
  struct Held {
    std::shared_ptr<const void> keeper;
    std::size_t spans_end = 0;
  };
  const std::vector<Held>& held() const { return keep_; }

  // The spans covering `size` bytes from `begin`, cut to them.
  std::vector<std::string_view> slice(std::size_t begin, std::size_t size) const;
  // The text as one string.
  std::string joined() const;
  // Byte for byte, wherever the spans break.
  bool same_bytes(const SpannedText& other) const;

 private:
  std::vector<std::string_view> spans_;
  // What holds the spans' bytes, in the order of their runs of spans.
  std::vector<Held> keep_;
  std::size_t size_ = 0;
};

}  // namespace tidemarrow
