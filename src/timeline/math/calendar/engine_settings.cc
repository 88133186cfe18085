/*
 * Keeps the engine's settings in guarded statics and answers the time questions that depend on
 * them. Setters do the costly part first (zone lookup, trimming, sorting, building the shared
 * object) and take the exclusive lock only to put the result in place. Lists and holidays sit
 * behind pointers to const, so a write swaps the pointer and a reader still holding the old one
 * keeps a complete, unchanged value. The conversions call the getters one after another, so a
 * write may fall between two reads.
 */
#include "timeline/math/calendar/engine_settings.hh"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace tidemarrow {

// Constant-initialised, so both flags already read false in any static initialiser that runs
// earlier.
std::atomic<bool> WORK_WEEKENDS{false};
std::atomic<bool> SKIP_HOLIDAYS{false};

namespace {

// Each value with its own lock. Function-local statics so that other static
// initialisers may already use them.
template <class T>
struct Guarded {
  mutable std::shared_mutex mu;
  T value{};
};

using PersonZones = std::map<std::string, Zone, std::less<>>;
using PersonAnchors = std::map<std::string, std::shared_ptr<const std::vector<DayAnchor>>, std::less<>>;

Guarded<std::optional<Zone>>& app_zone_value() {
  static Guarded<std::optional<Zone>> g;
  return g;
}
Guarded<PersonZones>& person_zones_value() {
  static Guarded<PersonZones> g;
  return g;
}
Guarded<PersonAnchors>& day_anchors_value() {
  static Guarded<PersonAnchors> g;
  return g;
}
// A null pointer means that no holidays are set, which is different from a stored value without
// ranges.
Guarded<std::shared_ptr<const TeamHolidays>>& team_holidays_value() {
  static Guarded<std::shared_ptr<const TeamHolidays>> g;
  return g;
}

// Length in bytes of the Unicode white-space character that starts `s`
// (UTF-8), or 0.
std::size_t leading_space_len(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // NEL, NBSP
  // The remaining candidates take three bytes; this check also keeps b(2) inside the view.
  if (s.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                     // U+1680
  if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                                                  // U+2000-200A, 2028, 2029, 202F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                     // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                     // U+3000
  return 0;
}

// Length in bytes of the Unicode white-space character that ends `s`, or 0.
std::size_t trailing_space_len(std::string_view s) {
  // Tries the last one, two and three bytes. The match must fill the whole tail: for a text ending
  // in " x" the two-byte tail yields 1, not 2, so the x stays. For one ending in C2 A0 the lone A0
  // yields 0 and the two-byte tail yields 2.
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (leading_space_len(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

// The result is a view into the caller's bytes, empty when the text is all white space. Both loops
// end because each round removes at least one byte.
std::string_view trim_unicode_space(std::string_view s) {
  while (std::size_t n = leading_space_len(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space_len(s)) s.remove_suffix(n);
  return s;
}

std::optional<std::int64_t> now_override() {
  const char* text = std::getenv(kNowOverrideEnv);
  // An empty variable counts as unset.
  if (text == nullptr || *text == '\0') return std::nullopt;
  const std::string_view s(text);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be one integer in range: "12x", " 12" and a number too large for 64 bits
  // all fall back to the real clock.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// --- App time zone ---

Status set_app_time_zone(std::string_view name) {
  // Looked up before the lock is taken, so a slow search holds up no reader and a failure leaves
  // before anything is written.
  auto zone = find_zone(name);
  if (!zone.ok()) {
    return make_error("Unknown time zone " + std::string(name) + ": " + zone.error_text());
  }
  auto& g = app_zone_value();
  std::unique_lock lock(g.mu);
  g.value = *zone;
  return {};
}

Zone app_time_zone() {
  {
    // The inner scope releases the lock before the fallback is worked out, which needs a zone
    // lookup on first use.
    auto& g = app_zone_value();
    std::shared_lock lock(g.mu);
    if (g.value) return *g.value;
  }
  // The zone database does not change while the process runs.
  static const Zone fallback = [] {
    auto zone = find_zone(kDefaultAppTimeZone);
    // Runs once, on the first call that finds no zone set; later calls reuse the result even after
    // a reset.
    return zone.ok() ? *zone : Zone::utc();
  }();
  return fallback;
}

std::int64_t app_now_ms() {
  // The override is already a zoned value, so it skips the zone conversion.
  if (auto fixed = now_override()) return *fixed;
  return utc_ms_to_zone_ms(system_utc_ms(), app_time_zone());
}

// --- Personal zones ---

void set_person_time_zone(std::string_view person_id, std::string_view name) {
  const std::string_view trimmed = trim_unicode_space(name);
  // Stays empty for a blank name and for an unknown one, so both end in the removal below.
  std::optional<Zone> zone;
  if (!trimmed.empty()) {
    if (auto found = find_zone(trimmed); found.ok()) zone = *found;
  }
  auto& g = person_zones_value();
  std::unique_lock lock(g.mu);
  if (zone) {
    // Only storing needs an owned key; the find below takes the view directly because the map
    // compares with std::less<>.
    g.value.insert_or_assign(std::string(person_id), *zone);
  } else if (auto it = g.value.find(person_id); it != g.value.end()) {
    g.value.erase(it);
  }
}

std::optional<Zone> person_time_zone(std::string_view person_id) {
  auto& g = person_zones_value();
  std::shared_lock lock(g.mu);
  auto it = g.value.find(person_id);
  if (it == g.value.end()) return std::nullopt;
  return it->second;
}

std::int64_t person_ms_to_app_ms_in(const std::optional<Zone>& person_zone, const Zone& app_zone,
                                    std::int64_t person_ms) {
  if (!person_zone) return person_ms;
  // Goes through the real instant: 09:00 in New York in January is 14:00 UTC, which is 15:00 for
  // an app zone of Madrid.
  return utc_ms_to_zone_ms(zone_ms_to_utc_ms(person_ms, *person_zone), app_zone);
}

std::int64_t person_ms_to_app_ms(std::string_view person_id, std::int64_t person_ms) {
  const std::optional<Zone> zone = person_time_zone(person_id);
  // Leaves before app_time_zone is called, sparing its lock for people without a zone.
  if (!zone) return person_ms;
  return person_ms_to_app_ms_in(zone, app_time_zone(), person_ms);
}

// --- Day-start histories ---

void set_day_anchors(std::string_view person_id, std::vector<DayAnchor> anchors) {
  // Stays null for an empty list, which selects the removal below; a stored history therefore has
  // at least one anchor.
  std::shared_ptr<const std::vector<DayAnchor>> stored;
  if (!anchors.empty()) {
    std::stable_sort(anchors.begin(), anchors.end(), [](const DayAnchor& a, const DayAnchor& b) {
      // Anchors (200, 0), (100, 5), (100, 3), given as from and offset, become (100, 3), (100, 5),
      // (200, 0).
      return a.from_ms != b.from_ms ? a.from_ms < b.from_ms : a.offset_ms < b.offset_ms;
    });
    stored = std::make_shared<const std::vector<DayAnchor>>(std::move(anchors));
  }
  auto& g = day_anchors_value();
  std::unique_lock lock(g.mu);
  if (stored) {
    g.value.insert_or_assign(std::string(person_id), std::move(stored));
  } else if (auto it = g.value.find(person_id); it != g.value.end()) {
    g.value.erase(it);
  }
}

std::shared_ptr<const std::vector<DayAnchor>> day_anchors_shared(std::string_view person_id) {
  auto& g = day_anchors_value();
  std::shared_lock lock(g.mu);
  auto it = g.value.find(person_id);
  // Copies only the pointer under the lock; the caller's share keeps the list alive if the entry
  // is replaced or erased meanwhile.
  return it == g.value.end() ? nullptr : it->second;
}

std::vector<DayAnchor> day_anchors_of(std::string_view person_id) {
  auto shared = day_anchors_shared(person_id);
  // The list is copied after the lock is released, so a long history does not delay writers.
  return shared ? *shared : std::vector<DayAnchor>{};
}

// --- Team holidays ---

void set_team_holidays_state(std::optional<TeamHolidays> holidays) {
  std::shared_ptr<const TeamHolidays> stored;
  if (holidays) stored = std::make_shared<const TeamHolidays>(std::move(*holidays));
  auto& g = team_holidays_value();
  std::unique_lock lock(g.mu);
  g.value = std::move(stored);
}

std::shared_ptr<const TeamHolidays> team_holidays_shared() {
  auto& g = team_holidays_value();
  std::shared_lock lock(g.mu);
  return g.value;
}

std::optional<TeamHolidays> team_holidays_state() {
  auto shared = team_holidays_shared();
  if (!shared) return std::nullopt;
  return *shared;
}

// Unset and a stored default value look the same here; team_holidays_state tells them apart.
TeamHolidays current_team_holidays() { return team_holidays_state().value_or(TeamHolidays{}); }

// --- Tests ---

void reset_engine_settings_for_tests() {
  {
    // The locks are taken in turn, so a thread reading during the reset can see some values
    // cleared and others not yet.
    auto& g = app_zone_value();
    std::unique_lock lock(g.mu);
    g.value.reset();
  }
  {
    auto& g = person_zones_value();
    std::unique_lock lock(g.mu);
    g.value.clear();
  }
  {
    auto& g = day_anchors_value();
    std::unique_lock lock(g.mu);
    g.value.clear();
  }
  {
    auto& g = team_holidays_value();
    std::unique_lock lock(g.mu);
    g.value.reset();
  }
  WORK_WEEKENDS = false;
  SKIP_HOLIDAYS = false;
}

}  // namespace tidemarrow
