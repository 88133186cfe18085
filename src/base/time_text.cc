/*
 * Turns millisecond instants into ISO text and back. Writing splits the instant into a day and the
 * time within it, then fills in the digits from left to right through a moving pointer. Reading
 * tries a fixed-place reader first, then a field-by-field reader in its strict form and at last in
 * its loose form, which allows blanks and more ways to write the offset. Text that none of them
 * accepts, or whose fields are out of range, gives no value.
 */
#include "base/time_text.hh"

#include <limits>

#include "base/civil_date.hh"
#include "base/system_clock.hh"

namespace tidemarrow {
namespace {

constexpr std::int64_t kSecondMs = 1'000;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 86'400'000;

// Fills from the right, padding with zeros, so 7 at width 2 becomes 07. The value must not be
// negative, and digits beyond the width are dropped.
char* put_digits(char* p, std::int64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

// The calendar range the text form supports.
constexpr std::int64_t kMaxTextYear = 262'143;

}  // namespace

// Writes no terminating zero; the returned pointer marks the end. The longest text takes 27
// characters: a sign, six year digits and twenty for the rest.
char* write_iso_ms(char* out, std::int64_t ms) {
  // Floored division keeps the time of day from going negative before the epoch: -1 ms is day -1
  // with 86,399,999 ms in it, written as 23:59:59.999.
  std::int64_t day = floor_div(ms, kDayMs);
  std::int64_t in_day = floor_mod(ms, kDayMs);
  CivilDate date = civil_from_day_index(day);
  // For a year outside the range the current instant is written instead. Day and time of day are
  // both replaced, so they belong to the same moment.
  if (date.year > kMaxTextYear || date.year < -kMaxTextYear) {
    const std::int64_t now = system_utc_now().ms();
    in_day = floor_mod(now, kDayMs);
    date = civil_from_day_index(floor_div(now, kDayMs));
  }
  char* p = out;
  std::int64_t year = date.year;
  if (year < 0) {
    *p++ = '-';
    year = -year;
  } else if (year > 9999) {
    *p++ = '+';
  }
  int year_width = 4;
  // One more place for each digit past four: 12345 gets width 5 and 262143 gets width 6, while
  // year 33 still fills four places.
  for (std::int64_t y = year; y > 9999; y /= 10) ++year_width;
  p = put_digits(p, year, year_width);
  *p++ = '-';
  p = put_digits(p, date.month, 2);
  *p++ = '-';
  p = put_digits(p, date.day, 2);
  *p++ = 'T';
  p = put_digits(p, in_day / kHourMs, 2);
  *p++ = ':';
  p = put_digits(p, in_day / kMinuteMs % 60, 2);
  *p++ = ':';
  p = put_digits(p, in_day / kSecondMs % 60, 2);
  *p++ = '.';
  p = put_digits(p, in_day % kSecondMs, 3);
  *p++ = 'Z';
  return p;
}

std::string format_iso_ms(std::int64_t ms) {
  char buf[kMostTimeTextChars];
  return std::string(buf, write_iso_ms(buf, ms));
}

void append_iso_ms(std::string& out, std::int64_t ms) {
  char buf[kMostTimeTextChars];
  out.append(buf, write_iso_ms(buf, ms));
}

namespace {

// A hand-written reader over the text: this runs for every slot start the
// engine looks at.
class TimeTextReader {
 public:
  // The reader moves through the text once, so each attempt at a text needs a new one.
  TimeTextReader(std::string_view text, bool loose) : p_(text.data()), end_(text.data() + text.size()), loose_(loose) {}

  std::optional<std::int64_t> read() {
    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // No blanks before the text; only between the fields and at the end.
    if (!year_digits(year) || !separator('-') || !field(month, 2) || !separator('-') || !field(day, 2))
      return std::nullopt;
    if (p_ == end_ || (*p_ != 'T' && *p_ != 't' && *p_ != ' ')) return std::nullopt;
    ++p_;
    if (!field(hour, 2) || !separator(':') || !field(minute, 2) || !separator(':') || !field(second, 2))
      return std::nullopt;
    std::int64_t millis = 0;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      const char* first = p_;
      int taken = 0;
      while (p_ != end_ && is_digit(*p_)) {
        // Digits after the third are passed over without rounding, and short fractions are scaled
        // up: .1239 gives 123 and .5 gives 500.
        if (taken < 3) {
          millis = millis * 10 + (*p_ - '0');
          ++taken;
        }
        ++p_;
      }
      if (p_ == first) return std::nullopt;
      for (; taken < 3; ++taken) millis *= 10;
    }
    std::int64_t offset_minutes = 0;
    if (loose_) skip_blanks();
    if (!offset(offset_minutes)) return std::nullopt;
    if (loose_) skip_blanks();
    if (p_ != end_) return std::nullopt;

    // The month is tested before the day, so days_in_month is only asked about months 1 to 12.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<unsigned>(month)) ||
        hour > 23 || minute > 59 || second > 60)  // 60: a leap second, read as the next second
      return std::nullopt;
    const std::int64_t days =
        day_index_from_civil({year, static_cast<unsigned>(month), static_cast<unsigned>(day)});
    // The offset is subtracted to reach UTC: 12:00:00+02:00 is 10:00:00Z. A second of 60 simply
    // carries over, so 23:59:60Z becomes midnight of the next day.
    const std::int64_t secs = days * 86'400 + hour * 3'600 + minute * 60 + second - offset_minutes * 60;
    return secs * kSecondMs + millis;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  void skip_blanks() {
    while (p_ != end_ && is_blank(*p_)) ++p_;
  }

  // Exactly `width` digits; in the loose form blanks may come first.
  bool field(std::int64_t& out, int width) {
    if (loose_) skip_blanks();
    return digits(out, width);
  }

  // Four digits, or "+" and the five or six digits format_iso_ms writes
  // for a later year: a time this program wrote must read back as itself,
  // never as no time at all.
  bool year_digits(std::int64_t& out) {
    if (p_ == end_ || *p_ != '+') return digits(out, 4);
    ++p_;
    int width = 0;
    while (p_ + width != end_ && is_digit(p_[width])) ++width;
    // A plus sign before only four digits, as in +2024, is refused.
    return width >= 5 && width <= 6 && digits(out, width);
  }

  // On failure neither the position nor the output changes.
  bool digits(std::int64_t& out, int width) {
    if (end_ - p_ < width) return false;
    std::int64_t v = 0;
    for (int i = 0; i < width; ++i) {
      if (!is_digit(p_[i])) return false;
      v = v * 10 + (p_[i] - '0');
    }
    p_ += width;
    out = v;
    return true;
  }

  bool separator(char c) {
    if (loose_) skip_blanks();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool starts_with(std::string_view s) const {
    return static_cast<std::size_t>(end_ - p_) >= s.size() && std::string_view(p_, s.size()) == s;
  }

  bool offset(std::int64_t& minutes_out) {
    if (p_ == end_) return false;
    if (*p_ == 'Z' || *p_ == 'z') {
      ++p_;
      minutes_out = 0;
      return true;
    }
    // Setting bit 0x20 lowers ASCII letters, so UTC matches in either case.
    if (loose_ && end_ - p_ >= 3 && (p_[0] | 0x20) == 'u' && (p_[1] | 0x20) == 't' && (p_[2] | 0x20) == 'c') {
      p_ += 3;
      minutes_out = 0;
      return true;
    }
    int sign = 0;
    if (*p_ == '+') {
      sign = 1;
      ++p_;
    } else if (*p_ == '-') {
      sign = -1;
      ++p_;
    } else if (loose_ && starts_with("\xE2\x88\x92")) {  // U+2212 MINUS SIGN
      sign = -1;
      p_ += 3;
    } else {
      return false;
    }
    std::int64_t hours = 0, minutes = 0;
    if (!digits(hours, 2)) return false;
    // The strict form needs the colon, as in +05:30. The loose form also takes one space or
    // nothing, so +05 30 and +0530 both give 330 minutes.
    if (p_ != end_ && *p_ == ':') {
      ++p_;
    } else if (loose_ && p_ != end_ && *p_ == ' ') {
      ++p_;
    } else if (!loose_) {
      return false;
    }
    if (!digits(minutes, 2)) return false;
    if (hours > 23 || minutes > 59) return false;
    minutes_out = sign * (hours * 60 + minutes);
    return true;
  }

  const char* p_;
  const char* end_;
  bool loose_;
};

}  // namespace

namespace {

// The form the store writes, "YYYY-MM-DDTHH:MM:SS.mmmZ", read at fixed
// places: nearly every time read is one. Anything else, or a field out of
// range, gives nothing here and is left to the reader above, which gives
// the same value for this form.
std::optional<std::int64_t> read_stored_form(std::string_view text) {
  // A 0 in the shape stands for any digit; every other character must match exactly. This check is
  // what lets the fields below be read by position without further tests.
  static constexpr std::string_view kShape = "0000-00-00T00:00:00.000Z";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char c = text[i];
    if (kShape[i] == '0' ? (c < '0' || c > '9') : c != kShape[i]) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t width) {
    std::int64_t v = 0;
    for (std::size_t i = at; i < at + width; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const std::int64_t year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const std::int64_t hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<unsigned>(month)) || hour > 23 ||
      minute > 59 || second > 60)
    return std::nullopt;
  const std::int64_t days = day_index_from_civil({year, static_cast<unsigned>(month), static_cast<unsigned>(day)});
  // For example, 1970-01-02T00:00:01.500Z is one day and one second, 86,401 seconds, which gives
  // 86,401,500 ms.
  return (days * 86'400 + hour * 3'600 + minute * 60 + second) * kSecondMs + number(20, 3);
}

}  // namespace

std::optional<std::int64_t> parse_iso_ms(std::string_view text) {
  // The order runs from cheapest to most lenient, and the loose reader sees only text that both
  // others refused.
  if (auto stored = read_stored_form(text)) return stored;
  if (auto strict = TimeTextReader(text, false).read()) return strict;
  return TimeTextReader(text, true).read();
}

}  // namespace tidemarrow
