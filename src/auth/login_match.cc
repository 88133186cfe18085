#include "auth/login_match.hh"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "auth/unicode_case_tables.hh"

namespace tidemarrow {
namespace {

// Marks an invalid byte: above every code point, so it never equals one.
constexpr std::uint32_t kInvalidByteBase = 0x110000;

std::vector<std::uint32_t> decode_utf8(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    std::uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool valid = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr std::uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(kInvalidByteBase + b0);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

void encode_utf8(std::uint32_t cp, std::string& out) {
  if (cp >= kInvalidByteBase) {
    out += static_cast<char>(cp - kInvalidByteBase);
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Unicode White_Space.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool in_ranges(const unicode::CodePointRange* ranges, std::size_t count, std::uint32_t cp) {
  const unicode::CodePointRange* end = ranges + count;
  const auto* it = std::upper_bound(ranges, end, cp,
                                    [](std::uint32_t c, const unicode::CodePointRange& r) { return c < r.first; });
  return it != ranges && cp <= (it - 1)->last;
}

bool is_cased(std::uint32_t cp) { return in_ranges(unicode::kCasedRanges, unicode::kCasedRangeCount, cp); }
bool is_case_ignorable(std::uint32_t cp) {
  return in_ranges(unicode::kCaseIgnorableRanges, unicode::kCaseIgnorableRangeCount, cp);
}

std::uint32_t simple_lower(std::uint32_t cp) {
  const unicode::LowerRun* begin = unicode::kLowerRuns;
  const unicode::LowerRun* end = begin + unicode::kLowerRunCount;
  const auto* it =
      std::upper_bound(begin, end, cp, [](std::uint32_t c, const unicode::LowerRun& r) { return c < r.first; });
  if (it == begin) return cp;
  const unicode::LowerRun& run = *(it - 1);
  if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(cp) + run.delta);
}

// The first code point that is not case-ignorable, walking from `i` by
// `step`, is cased.
bool cased_beyond_ignorables(const std::vector<std::uint32_t>& cps, std::size_t begin, std::size_t end,
                             std::ptrdiff_t i, std::ptrdiff_t step) {
  for (; i >= static_cast<std::ptrdiff_t>(begin) && i < static_cast<std::ptrdiff_t>(end); i += step) {
    const std::uint32_t cp = cps[static_cast<std::size_t>(i)];
    if (!is_case_ignorable(cp)) return is_cased(cp);
  }
  return false;
}

}  // namespace

std::string normalized_login(std::string_view login) {
  const std::vector<std::uint32_t> cps = decode_utf8(login);
  std::size_t begin = 0;
  std::size_t end = cps.size();
  while (begin < end && is_white_space(cps[begin])) ++begin;
  while (end > begin && is_white_space(cps[end - 1])) --end;

  std::string out;
  out.reserve(login.size());
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t cp = cps[i];
    if (cp == 0x0130) {  // capital I with dot above: "i" and a combining dot
      encode_utf8(0x69, out);
      encode_utf8(0x307, out);
    } else if (cp == 0x03A3) {
      // Capital sigma ends a word (after a cased letter, before none) as ς.
      const auto at = static_cast<std::ptrdiff_t>(i);
      const bool final_sigma = cased_beyond_ignorables(cps, begin, end, at - 1, -1) &&
                               !cased_beyond_ignorables(cps, begin, end, at + 1, 1);
      encode_utf8(final_sigma ? 0x03C2 : 0x03C3, out);
    } else {
      encode_utf8(simple_lower(cp), out);
    }
  }
  return out;
}

bool login_matches(std::string_view a, std::string_view b) { return normalized_login(a) == normalized_login(b); }

}  // namespace tidemarrow
