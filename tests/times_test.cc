#include "base/times.hh"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tidemarrow {
namespace {

// What may be written with the two kinds of instant and a length, and what
// must not compile. A check that should fail to compile is asked as a
// concept, so the file itself compiles either way and says which.
template <class A, class B>
concept Addable = requires(A a, B b) { a + b; };
template <class A, class B>
concept Subtractable = requires(A a, B b) { a - b; };
template <class A, class B>
concept Comparable = requires(A a, B b) { a < b; };
template <class A, class B>
concept EqualityComparable = requires(A a, B b) { a == b; };
template <class A, class B>
concept Assignable = requires(A& a, B b) { a = b; };

// Made only from a count, read only through ms().
static_assert(!std::is_convertible_v<std::int64_t, ZonedMs>);
static_assert(!std::is_convertible_v<std::int64_t, UtcMs>);
static_assert(!std::is_convertible_v<std::int64_t, Duration>);
static_assert(!std::is_convertible_v<ZonedMs, std::int64_t>);
static_assert(!std::is_convertible_v<Duration, std::int64_t>);
static_assert(std::is_constructible_v<ZonedMs, std::int64_t>);

// The kinds never turn into each other.
static_assert(!std::is_convertible_v<ZonedMs, UtcMs>);
static_assert(!std::is_convertible_v<UtcMs, ZonedMs>);
static_assert(!std::is_constructible_v<ZonedMs, UtcMs>);
static_assert(!std::is_constructible_v<UtcMs, ZonedMs>);
static_assert(!std::is_convertible_v<ZonedMs, Duration>);
static_assert(!std::is_convertible_v<Duration, ZonedMs>);
static_assert(!Assignable<ZonedMs, UtcMs>);
static_assert(!Assignable<ZonedMs, std::int64_t>);
static_assert(!Comparable<ZonedMs, UtcMs>);
static_assert(!EqualityComparable<ZonedMs, UtcMs>);
static_assert(!Comparable<ZonedMs, Duration>);
static_assert(!Comparable<ZonedMs, std::int64_t>);

// Instant and length: the sums that mean something.
static_assert(std::same_as<decltype(ZonedMs() + Duration()), ZonedMs>);
static_assert(std::same_as<decltype(Duration() + ZonedMs()), ZonedMs>);
static_assert(std::same_as<decltype(ZonedMs() - Duration()), ZonedMs>);
static_assert(std::same_as<decltype(ZonedMs() - ZonedMs()), Duration>);
static_assert(std::same_as<decltype(UtcMs() + Duration()), UtcMs>);
static_assert(std::same_as<decltype(UtcMs() - UtcMs()), Duration>);
static_assert(std::same_as<decltype(Duration() + Duration()), Duration>);
static_assert(std::same_as<decltype(Duration() * 3), Duration>);
static_assert(std::same_as<decltype(Duration() / Duration(1)), std::int64_t>);
// ... and those that do not.
static_assert(!Addable<ZonedMs, ZonedMs>);
static_assert(!Addable<UtcMs, UtcMs>);
static_assert(!Addable<ZonedMs, UtcMs>);
static_assert(!Subtractable<ZonedMs, UtcMs>);
static_assert(!Subtractable<Duration, ZonedMs>);
static_assert(!Addable<ZonedMs, std::int64_t>);
static_assert(!Subtractable<ZonedMs, std::int64_t>);

// No cost over the bare count.
static_assert(sizeof(ZonedMs) == sizeof(std::int64_t));
static_assert(sizeof(Duration) == sizeof(std::int64_t));
static_assert(std::is_trivially_copyable_v<ZonedMs> && std::is_trivially_copyable_v<Duration>);
static_assert((ZonedMs(10) + Duration(5)).ms() == 15);

TEST(Times, ArithmeticOnInstantsAndLengths) {
  const ZonedMs nine(9 * 3'600'000);
  const struct {
    const char* what;
    std::int64_t got;
    std::int64_t expected;
  } cases[] = {
      {"instant + length", (nine + kOneHour).ms(), 10 * 3'600'000},
      {"length + instant", (kOneHour + nine).ms(), 10 * 3'600'000},
      {"instant - length", (nine - kOneQuantum).ms(), 9 * 3'600'000 - 900'000},
      {"instant - instant", (nine - ZonedMs(0)).ms(), 9 * 3'600'000},
      {"earlier - later is negative", (ZonedMs(0) - nine).ms(), -9 * 3'600'000},
      {"utc instant + length", (UtcMs(5) + Duration(7)).ms(), 12},
      {"length * count", (kOneQuantum * 4).ms(), 3'600'000},
      {"count * length", (4 * kOneQuantum).ms(), 3'600'000},
      {"length / count truncates", (Duration(7) / 2).ms(), 3},
      {"length / length", kOneDay / kOneHour, 24},
      {"negated length", (-kOneMinute).ms(), -60'000},
      {"before 1970", (ZonedMs(-1) - Duration(1)).ms(), -2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  ZonedMs t(0);
  t += kOneDay;
  t -= kOneHour;
  EXPECT_EQ(t.ms(), 23 * 3'600'000);
  EXPECT_LT(ZonedMs(1), ZonedMs(2));
  EXPECT_EQ(UtcMs(3), UtcMs(3));
  EXPECT_GT(kOneDay, kOneHour);
  EXPECT_EQ(Duration(), Duration(0));
}

TEST(Times, SaturatingAddStopsAtTheEndsOfTheRange) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(saturating_add(ZonedMs(kMax - 1), Duration(5)), ZonedMs::max());
  EXPECT_EQ(saturating_add(ZonedMs(kMin + 1), Duration(-5)), ZonedMs::min());
  EXPECT_EQ(saturating_add(ZonedMs(1), Duration(kMax)).ms(), kMax);
  EXPECT_EQ(saturating_add(UtcMs(10), Duration(-3)), UtcMs(7));
}

}  // namespace
}  // namespace tidemarrow
