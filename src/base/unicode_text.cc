#include "base/unicode_text.hh"

#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace tidemarrow {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One language-neutral case map per thread: ICU's maps are not shared
// between threads while they are used.
UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  }();
  return map.get();
}

// The code point at `i` (advancing it), or -1 for a byte that does not
// start valid UTF-8 (advancing by that one byte).
int32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int32_t>(s.size());
  auto at = static_cast<int32_t>(i);
  UChar32 cp = 0;
  U8_NEXT(bytes, at, length, cp);
  if (cp < 0) {
    i += 1;
    return -1;
  }
  i = static_cast<std::size_t>(at);
  return cp;
}

}  // namespace

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  // Leading: walk forward over white space.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const int32_t cp = next_code_point(text, next);
    if (cp < 0 || !is_unicode_white_space(static_cast<char32_t>(cp))) break;
    begin = next;
  }
  // Trailing: walk forward once, remembering where the last non-blank ends.
  std::size_t end = begin;
  std::size_t i = begin;
  while (i < text.size()) {
    const int32_t cp = next_code_point(text, i);
    if (cp < 0 || !is_unicode_white_space(static_cast<char32_t>(cp))) end = i;
  }
  return text.substr(begin, end - begin);
}

namespace {

// Lower-cases one run of valid UTF-8.
void append_lower_run(std::string_view run, std::string& out) {
  if (run.empty()) return;
  UCaseMap* map = root_case_map();
  if (map == nullptr) {
    out += run;
    return;
  }
  std::string lowered(run.size() + run.size() / 2 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucasemap_utf8ToLower(map, lowered.data(), static_cast<int32_t>(lowered.size()),
                                                 run.data(), static_cast<int32_t>(run.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    lowered.resize(static_cast<std::size_t>(written));
    out += lowered;
    return;
  }
  out += run;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  // Invalid bytes are copied and end a run, so the final-sigma context never
  // reaches across one.
  std::string out;
  out.reserve(text.size());
  std::size_t run_begin = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    if (next_code_point(text, i) < 0) {
      append_lower_run(text.substr(run_begin, at - run_begin), out);
      out += text[at];
      run_begin = i;
    }
  }
  append_lower_run(text.substr(run_begin), out);
  return out;
}

}  // namespace tidemarrow
