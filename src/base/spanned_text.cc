#include "base/spanned_text.hh"

#include <algorithm>
#include <utility>

namespace tidemarrow {

SpannedText::SpannedText(std::string whole) { append_owned(std::move(whole)); }

SpannedText::SpannedText(std::shared_ptr<const std::string> whole) {
  if (!whole) return;
  const std::string_view bytes(*whole);
  append_kept(bytes, std::move(whole));
}

void SpannedText::append_owned(std::string bytes) {
  if (bytes.empty()) return;
  // On the heap behind a pointer: a short string's bytes lie inside the
  // string object itself, and would move with it.
  auto held = std::make_shared<const std::string>(std::move(bytes));
  const std::string_view view(*held);
  append_kept(view, std::move(held));
}

void SpannedText::append_kept(std::string_view bytes, std::shared_ptr<const void> keeper) {
  if (bytes.empty()) return;
  spans_.push_back(bytes);
  size_ += bytes.size();
  // Rows' texts are appended one after another from one keeper each; the
  // last one is enough to tell a keeper already held.
  if (!keeper) return;
  if (keep_.empty() || keep_.back().keeper != keeper) keep_.push_back(Held{std::move(keeper), 0});
  keep_.back().spans_end = spans_.size();
}

std::vector<std::string_view> SpannedText::slice(std::size_t begin, std::size_t size) const {
  std::vector<std::string_view> out;
  if (size == 0) return out;
  std::size_t at = 0;
  for (const std::string_view span : spans_) {
    const std::size_t span_end = at + span.size();
    if (span_end > begin) {
      const std::size_t from = begin > at ? begin - at : 0;
      const std::size_t to = std::min(span.size(), begin + size - at);
      out.push_back(span.substr(from, to - from));
      if (begin + size <= span_end) break;
    }
    at = span_end;
  }
  return out;
}

std::string SpannedText::joined() const {
  std::string out;
  out.reserve(size_);
  for (const std::string_view span : spans_) out += span;
  return out;
}

bool SpannedText::same_bytes(const SpannedText& other) const {
  if (size_ != other.size_) return false;
  auto mine = spans_.begin();
  auto theirs = other.spans_.begin();
  std::string_view a;
  std::string_view b;
  for (;;) {
    while (a.empty() && mine != spans_.end()) a = *mine++;
    while (b.empty() && theirs != other.spans_.end()) b = *theirs++;
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    const std::size_t n = std::min(a.size(), b.size());
    if (a.substr(0, n) != b.substr(0, n)) return false;
    a.remove_prefix(n);
    b.remove_prefix(n);
  }
}

}  // namespace tidemarrow
