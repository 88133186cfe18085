#pragma once
// A zone of the IANA zone database, and its lookup by name.

#include <string>
#include <string_view>

#include "base/result.hh"

namespace date {
class time_zone;
}

namespace tidemarrow {

// The default value is plain UTC (no zone database entry needed), the last
// fallback when even the default app zone is missing.
class Zone {
 public:
  Zone() = default;
  // nullptr gives plain UTC.
  static Zone from(const date::time_zone* tz) { return Zone(tz); }
  static Zone utc() { return Zone(); }

  const date::time_zone* tz() const { return tz_; }
  bool is_plain_utc() const { return tz_ == nullptr; }
  // The IANA name, or "UTC" for plain UTC.
  std::string name() const;
  bool operator==(const Zone&) const = default;

 private:
  explicit Zone(const date::time_zone* tz) : tz_(tz) {}
  const date::time_zone* tz_ = nullptr;
};

// Looks the name up exactly as given (no trimming). A name the zone database
// lacks fails with the database's own error text.
Result<Zone> find_zone(std::string_view name);

}  // namespace tidemarrow
