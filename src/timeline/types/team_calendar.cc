/*
 * Builds and answers questions about the team calendar. Settings go in through the Builder, which
 * normalizes them: zone names are resolved, day-start histories sorted, and entries that say
 * nothing removed. Lookups and comparison rely on that form. `build()` copies the Builder's
 * calendar, and copies share the histories and holidays through pointers to const, so a setter
 * swaps in a new object instead of editing a shared one.
 */
#include "timeline/types/team_calendar.hh"

#include <algorithm>

namespace tidemarrow {
namespace {

// Length in bytes of the Unicode white-space character that starts `s`
// (UTF-8), or 0.
std::size_t leading_space_len(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // NEL, NBSP
  // The white-space characters left to test take three bytes each, so this also guards the reads
  // of `b(2)` below.
  if (s.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  // A UTF-8 continuation byte starts at 0x80, so `b(2) <= 0x8A` covers U+2000 to U+200A: U+2003 is
  // E2 80 83 and gives 3.
  if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                               // U+2000-200A, 2028, 2029, 202F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length in bytes of the Unicode white-space character that ends `s`, or 0.
std::size_t trailing_space_len(std::string_view s) {
  // Tries the last one, two and three bytes, and accepts a suffix only if one white-space
  // character fills it exactly. For "x" followed by C2 A0, the lone A0 gives 0, then C2 A0 gives
  // 2.
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (leading_space_len(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

// The result is a view into the caller's text, empty when that is all white space.
std::string_view trim_unicode_space(std::string_view s) {
  while (std::size_t n = leading_space_len(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space_len(s)) s.remove_suffix(n);
  return s;
}

Zone default_app_zone() {
  // The zone database does not change while the process runs.
  static const Zone zone = [] {
    // A missing default zone falls back to UTC, so constructing a calendar does not fail for lack
    // of it.
    auto found = find_zone(kDefaultAppTimeZone);
    return found.ok() ? *found : Zone::utc();
  }();
  return zone;
}

}  // namespace

TeamCalendar::TeamCalendar() : app_zone_(default_app_zone()) {}

std::shared_ptr<const TeamCalendar> TeamCalendar::defaults() {
  static const std::shared_ptr<const TeamCalendar> cal = std::make_shared<const TeamCalendar>();
  return cal;
}

bool TeamCalendar::operator==(const TeamCalendar& other) const {
  if (app_zone_ != other.app_zone_ || person_zones_ != other.person_zones_ || work_weekends_ != other.work_weekends_ ||
      skip_holidays_ != other.skip_holidays_) {
    return false;
  }
  // Calendars copied from one another often share the holidays object, so equal pointers settle it
  // before the contents are compared. Unset equals only unset.
  const bool same_holidays = team_holidays_ == other.team_holidays_ ||
                             (team_holidays_ && other.team_holidays_ && *team_holidays_ == *other.team_holidays_);
  if (!same_holidays) return false;
  // Passing both end iterators makes maps of different sizes unequal instead of reading past the
  // shorter one.
  return std::equal(day_anchors_.begin(), day_anchors_.end(), other.day_anchors_.begin(), other.day_anchors_.end(),
                    [](const auto& a, const auto& b) {
                      return a.first == b.first && (a.second == b.second || (a.second && b.second && *a.second == *b.second));
                    });
}

std::optional<Zone> TeamCalendar::person_zone(std::string_view person_id) const {
  auto it = person_zones_.find(person_id);
  if (it == person_zones_.end()) return std::nullopt;
  return it->second;
}

// The pointer borrows from a list this calendar holds, so the caller must keep the calendar alive
// while using it.
const std::vector<DayAnchor>* TeamCalendar::day_anchors(std::string_view person_id) const {
  auto it = day_anchors_.find(person_id);
  return it == day_anchors_.end() ? nullptr : it->second.get();
}

std::vector<DayAnchor> TeamCalendar::day_anchors_of(std::string_view person_id) const {
  const std::vector<DayAnchor>* anchors = day_anchors(person_id);
  return anchors ? *anchors : std::vector<DayAnchor>{};
}

TeamHolidays TeamCalendar::current_team_holidays() const { return team_holidays_ ? *team_holidays_ : TeamHolidays{}; }

Status TeamCalendar::Builder::set_app_zone(std::string_view name) {
  auto zone = find_zone(name);
  if (!zone.ok()) {
    return make_error("Unknown time zone " + std::string(name) + ": " + zone.error_text());
  }
  // Reached only after a successful lookup, which is why a failed call leaves the earlier zone in
  // place.
  cal_.app_zone_ = *zone;
  return {};
}

TeamCalendar::Builder& TeamCalendar::Builder::set_person_zone(std::string_view person_id, std::string_view name) {
  const std::string_view trimmed = trim_unicode_space(name);
  std::optional<Zone> zone;
  if (!trimmed.empty()) {
    if (auto found = find_zone(trimmed); found.ok()) zone = *found;
  }
  // `zone` is unset for a blank name and for an unknown one alike, so both end in the removal
  // branch.
  if (zone) {
    cal_.person_zones_.insert_or_assign(std::string(person_id), *zone);
  } else if (auto it = cal_.person_zones_.find(person_id); it != cal_.person_zones_.end()) {
    cal_.person_zones_.erase(it);
  }
  return *this;
}

TeamCalendar::Builder& TeamCalendar::Builder::set_day_anchors(std::string_view person_id,
                                                              std::vector<DayAnchor> anchors) {
  // Storing no empty list lets `day_anchors` answer nullptr for everyone without a history, and
  // keeps two such calendars equal.
  if (anchors.empty()) {
    if (auto it = cal_.day_anchors_.find(person_id); it != cal_.day_anchors_.end()) cal_.day_anchors_.erase(it);
    return *this;
  }
  // Equality compares lists in order, so sorting makes the caller's order irrelevant. As (from,
  // offset), the entries (200,5), (100,9), (100,3) are stored as (100,3), (100,9), (200,5).
  std::stable_sort(anchors.begin(), anchors.end(), [](const DayAnchor& a, const DayAnchor& b) {
    return a.from_ms != b.from_ms ? a.from_ms < b.from_ms : a.offset_ms < b.offset_ms;
  });
  cal_.day_anchors_.insert_or_assign(std::string(person_id),
                                     std::make_shared<const std::vector<DayAnchor>>(std::move(anchors)));
  return *this;
}

TeamCalendar::Builder& TeamCalendar::Builder::set_team_holidays(std::optional<TeamHolidays> holidays) {
  cal_.team_holidays_ = holidays ? std::make_shared<const TeamHolidays>(std::move(*holidays)) : nullptr;
  return *this;
}

TeamCalendar::Builder& TeamCalendar::Builder::set_work_weekends(bool on) {
  cal_.work_weekends_ = on;
  return *this;
}

TeamCalendar::Builder& TeamCalendar::Builder::set_skip_holidays(bool on) {
  cal_.skip_holidays_ = on;
  return *this;
}

}  // namespace tidemarrow
