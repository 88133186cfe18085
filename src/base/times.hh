#pragma once
// Times as values that cannot be mixed up.
//
// The program keeps two kinds of instant as counts of milliseconds since
// 1970-01-01T00:00:00:
//   ZonedMs  the wall clock of the app's time zone written as if it were
//            UTC ("zoned milliseconds"): slot starts and ends, deadlines,
//            done times, `now` and every `nowMs` argument;
//   UtcMs    a real instant: the "updated_at" stamp, the system clock,
//            sessions and backups.
// and one length, Duration. Going from one kind of instant to the other
// needs the zone (timeline/math/calendar), so neither converts to the
// other; an instant plus a length is an instant of the same kind, two
// instants apart are a length, and two instants never add up.
//
// Each is one int64_t: constexpr, no cost over the bare count.

#include <compare>
#include <cstdint>
#include <limits>

namespace tidemarrow {

class Duration {
 public:
  constexpr Duration() = default;
  constexpr explicit Duration(std::int64_t ms) : ms_(ms) {}
  constexpr std::int64_t ms() const { return ms_; }

  friend constexpr auto operator<=>(Duration, Duration) = default;
  friend constexpr Duration operator+(Duration a, Duration b) { return Duration(a.ms_ + b.ms_); }
  friend constexpr Duration operator-(Duration a, Duration b) { return Duration(a.ms_ - b.ms_); }
  friend constexpr Duration operator-(Duration a) { return Duration(-a.ms_); }
  friend constexpr Duration operator*(Duration a, std::int64_t n) { return Duration(a.ms_ * n); }
  friend constexpr Duration operator*(std::int64_t n, Duration a) { return Duration(n * a.ms_); }
  // Truncating, as integer division is.
  friend constexpr Duration operator/(Duration a, std::int64_t n) { return Duration(a.ms_ / n); }
  // How many times `b` fits in `a`, truncated.
  friend constexpr std::int64_t operator/(Duration a, Duration b) { return a.ms_ / b.ms_; }
  constexpr Duration& operator+=(Duration b) {
    ms_ += b.ms_;
    return *this;
  }
  constexpr Duration& operator-=(Duration b) {
    ms_ -= b.ms_;
    return *this;
  }

 private:
  std::int64_t ms_ = 0;
};

// An instant of one kind; the tag keeps the kinds apart.
template <class Kind>
class Instant {
 public:
  constexpr Instant() = default;
  constexpr explicit Instant(std::int64_t ms) : ms_(ms) {}
  constexpr std::int64_t ms() const { return ms_; }

  static constexpr Instant min() { return Instant(std::numeric_limits<std::int64_t>::min()); }
  static constexpr Instant max() { return Instant(std::numeric_limits<std::int64_t>::max()); }

  friend constexpr auto operator<=>(Instant, Instant) = default;
  friend constexpr Instant operator+(Instant t, Duration d) { return Instant(t.ms_ + d.ms()); }
  friend constexpr Instant operator+(Duration d, Instant t) { return Instant(d.ms() + t.ms_); }
  friend constexpr Instant operator-(Instant t, Duration d) { return Instant(t.ms_ - d.ms()); }
  friend constexpr Duration operator-(Instant a, Instant b) { return Duration(a.ms_ - b.ms_); }
  constexpr Instant& operator+=(Duration d) {
    ms_ += d.ms();
    return *this;
  }
  constexpr Instant& operator-=(Duration d) {
    ms_ -= d.ms();
    return *this;
  }

 private:
  std::int64_t ms_ = 0;
};

struct ZonedKind;
struct UtcKind;
using ZonedMs = Instant<ZonedKind>;
using UtcMs = Instant<UtcKind>;

// The lengths every rule counts in.
inline constexpr Duration kOneSecond{1'000};
inline constexpr Duration kOneMinute{60'000};
inline constexpr Duration kOneHour{3'600'000};
inline constexpr Duration kOneDay{86'400'000};
// The slot quantum: 15 minutes.
inline constexpr Duration kOneQuantum{900'000};

// Instant + length that stops at the ends of the range instead of
// overflowing: stored lengths and starts come from outside, and an absurd
// pair must give an absurd but defined end.
template <class Kind>
constexpr Instant<Kind> saturating_add(Instant<Kind> t, Duration d) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(t.ms(), d.ms(), &sum)) return Instant<Kind>(sum);
  return d.ms() > 0 ? Instant<Kind>::max() : Instant<Kind>::min();
}
constexpr Duration saturating_add(Duration a, Duration b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a.ms(), b.ms(), &sum)) return Duration(sum);
  return Duration(b.ms() > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min());
}

}  // namespace tidemarrow
