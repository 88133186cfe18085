/*
 * Turns a task's stories into assignment events and judges them. Stories are filtered, their times
 * parsed to UTC milliseconds and the events sorted ascending, so back() is the newest; both
 * decisions rely on that order. done_task_verdict weighs the changes around a time stamp, while
 * pieces_to_complete_job picks the slots whose person no longer holds the task. Both compare the
 * newest event's age with kAssignmentSettleMs.
 */
#include "asana/assignment_history.hh"

#include <algorithm>

#include "base/civil_date.hh"

namespace tidemarrow::asana {
namespace {

constexpr std::int64_t kDayMs = 86400000;

// Reads exactly count ASCII digits; a string that is too short, a sign or a blank gives no value.
// Callers ask for at most four digits, so the int cannot overflow.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// An unassigned event carries no gid and so matches no person.
bool is_to(const AssignmentEvent& e, std::string_view person) { return e.assignee_gid && *e.assignee_gid == person; }

}  // namespace

std::optional<std::int64_t> parse_rfc3339_utc_ms(std::string_view s) {
  const auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The digits read above reach index 18, so these separator positions exist.
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  // A second of 60 is accepted for leap seconds and rolls over: 23:59:60 becomes 00:00:00 of the
  // next day.
  if (*month < 1 || *month > 12 || *day < 1 || *day > static_cast<int>(days_in_month(*year, static_cast<unsigned>(*month))) || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }
  std::size_t i = 19;
  std::int64_t millis = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t first = i;
    int scale = 100;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // The scale runs 100, 10, 1 and then stays 0, so .1239 adds 100 + 20 + 3 = 123 and further
      // digits add nothing, however many there are.
      millis += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == first) return std::nullopt;
  }
  if (i >= s.size()) return std::nullopt;
  std::int64_t offset_minutes = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    const auto oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
    if (!oh || !om || i + 3 >= s.size() || s[i + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset_minutes = (*oh * 60 + *om) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // Local time minus offset gives UTC: 01:00:00+02:00 is 3600 - 7200 = -3600. A negative value is
  // fine, since adding it to the day's start lands on the day before.
  const std::int64_t seconds_of_day = *hour * 3600 + *minute * 60 + *second - offset_minutes * 60;
  return day_index_from_civil({*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)}) * kDayMs + seconds_of_day * 1000 + millis;
}

std::vector<AssignmentEvent> collect_parsed_dates(const std::vector<WireStory>& stories) {
  std::vector<AssignmentEvent> events;
  for (const WireStory& story : stories) {
    if (!story.created_at || !story.resource_subtype) continue;
    const std::optional<std::int64_t> at = parse_rfc3339_utc_ms(*story.created_at);
    if (!at) continue;
    if (*story.resource_subtype == "unassigned") {
      events.push_back(AssignmentEvent{std::nullopt, *at});
    } else if (*story.resource_subtype == "assigned") {
      // An assigned story without an assignee gid is still kept as an event, and then reads as
      // assigned to nobody.
      std::optional<std::string> gid = story.assignee ? story.assignee->gid : std::nullopt;
      events.push_back(AssignmentEvent{std::move(gid), *at});
    }
  }
  return events;
}

void sort_asana_items_by_time(std::vector<AssignmentEvent>& events) {
  // Stability matters for equal times: they keep the order of the stories, which decides which one
  // is back().
  std::stable_sort(events.begin(), events.end(),
                   [](const AssignmentEvent& a, const AssignmentEvent& b) { return a.at < b.at; });
}

Result<std::vector<AssignmentEvent>> asana_assignment_history(AsanaClient& client, std::string_view task_gid) {
  TRY_ASSIGN(std::vector<WireStory> stories, asana_list_stories(client, task_gid));
  std::vector<AssignmentEvent> events = collect_parsed_dates(stories);
  sort_asana_items_by_time(events);
  return events;
}

DoneVerdict done_task_verdict(const std::vector<AssignmentEvent>& history, std::string_view person_gid,
                              std::int64_t stamp_ms, std::int64_t now_ms) {
  if (!history.empty()) {
    // Only a change after the stamp can be too recent. With the newest at 1000000 and now at
    // 1100000, the gap of 100000 is below 120000; an event later than now also counts as too
    // recent.
    const std::int64_t newest = history.back().at;
    // Subtracting in a wider type: `now - at` must not overflow for odd stamps.
    if (newest > stamp_ms && static_cast<__int128>(now_ms) - newest < kAssignmentSettleMs) return DoneVerdict::TooRecent;
  }
  // The first event later than the stamp, found by relying on the ascending order. An event
  // exactly at the stamp counts as before it.
  const auto after = std::find_if(history.begin(), history.end(),
                                  [&](const AssignmentEvent& e) { return e.at > stamp_ms; });
  // Covers at most the last three events after the stamp: five later events leave the last three,
  // two leave both, none leaves an empty window.
  const auto window_begin = history.end() - std::min<std::ptrdiff_t>(3, history.end() - after);
  // With no event at or before the stamp, the person is taken to have held the task then.
  bool at_stamp_was_person = true;
  if (after != history.begin()) at_stamp_was_person = is_to(*(after - 1), person_gid);
  if (window_begin == history.end()) return DoneVerdict::NotHandedBack;
  const bool some_not_to_person =
      std::any_of(window_begin, history.end(), [&](const AssignmentEvent& e) { return !is_to(e, person_gid); });
  // The task must end with the person and have been elsewhere, at the stamp or within the window.
  // Held by A, then B, then A is handed back to A; A followed only by A is not.
  if (is_to(history.back(), person_gid) && (!at_stamp_was_person || some_not_to_person)) return DoneVerdict::HandedBack;
  return DoneVerdict::NotHandedBack;
}

PiecesToComplete pieces_to_complete_job(std::string_view token, const std::vector<ActivePiece>& pieces,
                                        std::string_view task_gid, const TaskStateResult& state,
                                        const AsanaConnection& connection) {
  AsanaClient client = new_asana_client(token, connection);
  auto all_pieces = [&](std::string modified) {
    PiecesToComplete out{{}, std::move(modified)};
    for (const ActivePiece& p : pieces) out.slot_ids.push_back(p.first);
    return out;
  };
  const auto* task = std::get_if<WireTaskState>(&state);
  // Without a readable task state, or with a completed task, every slot is returned and no history
  // is requested.
  if (task == nullptr) return all_pieces(std::string());
  std::string modified = task->modified_at.value_or(std::string());
  if (task->completed) return all_pieces(std::move(modified));

  const std::optional<std::string> current = task->assignee ? task->assignee->gid : std::nullopt;
  std::vector<const ActivePiece*> candidates;
  for (const ActivePiece& p : pieces) {
    // A task without an assignee makes every piece a candidate.
    if (!current || p.second != *current) candidates.push_back(&p);
  }
  PiecesToComplete out{{}, std::move(modified)};
  if (candidates.empty()) return out;

  Result<std::vector<AssignmentEvent>> read = asana_assignment_history(client, task_gid);
  // A failed read is treated like an empty history, which keeps all candidates below.
  const std::vector<AssignmentEvent> history = read.ok() ? std::move(read).value() : std::vector<AssignmentEvent>{};
  const std::int64_t now = utc_now_ms(connection);
  for (const ActivePiece* p : candidates) {
    // A candidate is kept if its person is the newest assignee in the history; otherwise the
    // newest change must be at least 120000 ms old. Testing for empty first guards back().
    const bool keep = history.empty() || is_to(history.back(), p->second) ||
                      static_cast<__int128>(now) - history.back().at >= kAssignmentSettleMs;
    if (keep) out.slot_ids.push_back(p->first);
  }
  return out;
}

}  // namespace tidemarrow::asana
