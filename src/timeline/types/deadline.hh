#pragma once
// A slot's deadline: none, or a zoned instant. A deadline at a bare
// midnight names a date rather than a time of day (Asana's due dates are
// dates): it is the same day in any zone, so it keeps its value when the
// team's zone changes, where a deadline at a time of day moves with the
// instant.

#include <optional>

#include "base/civil_date.hh"
#include "base/times.hh"

namespace tidemarrow {

class Deadline {
 public:
  constexpr Deadline() = default;
  constexpr explicit Deadline(ZonedMs at) : at_(at), set_(true) {}
  // Nothing for no deadline.
  constexpr explicit Deadline(std::optional<ZonedMs> at) : at_(at.value_or(ZonedMs())), set_(at.has_value()) {}

  constexpr bool has_value() const { return set_; }
  constexpr explicit operator bool() const { return set_; }
  // The instant; only for a deadline that has one.
  constexpr ZonedMs at() const { return at_; }
  constexpr std::optional<ZonedMs> when() const { return set_ ? std::optional<ZonedMs>(at_) : std::nullopt; }
  // A deadline at a bare midnight: a date.
  constexpr bool is_date() const { return set_ && floor_mod(at_.ms(), kOneDay.ms()) == 0; }

  constexpr bool operator==(const Deadline&) const = default;

 private:
  ZonedMs at_;
  bool set_ = false;
};

}  // namespace tidemarrow
