#pragma once
// A task's assignment history from its stories, and the two decisions
// taken from it: whether a done task was handed back to its person, and
// which unfinished pieces of a task are to be completed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asana/asana_client.hh"
#include "asana/task_reads.hh"
#include "asana/wire_records.hh"

namespace tidemarrow::asana {

// How long an assignment change settles before it is judged.
inline constexpr std::int64_t kAssignmentSettleMs = 120000;

struct AssignmentEvent {
  std::optional<std::string> assignee_gid;
  std::int64_t at = 0;  // UTC milliseconds
  bool operator==(const AssignmentEvent&) const = default;
};

enum class DoneVerdict { HandedBack = 0, NotHandedBack = 1, TooRecent = 2 };

// Strict RFC 3339 date-time ("T", "t" or a blank between date and time,
// "Z" or a numeric offset) as UTC milliseconds, digits below a millisecond
// dropped.
std::optional<std::int64_t> parse_rfc3339_utc_ms(std::string_view text);

std::vector<AssignmentEvent> collect_parsed_dates(const std::vector<WireStory>& stories);
void sort_asana_items_by_time(std::vector<AssignmentEvent>& events);

Result<std::vector<AssignmentEvent>> asana_assignment_history(AsanaClient& client, std::string_view task_gid);

DoneVerdict done_task_verdict(const std::vector<AssignmentEvent>& history, std::string_view person_gid,
                              std::int64_t stamp_ms, std::int64_t now_ms);

// (slot id, the Asana gid of the slot's person)
using ActivePiece = std::pair<std::string, std::string>;
struct PiecesToComplete {
  std::vector<std::string> slot_ids;
  std::string modified;
};

PiecesToComplete pieces_to_complete_job(std::string_view token, const std::vector<ActivePiece>& pieces,
                                        std::string_view task_gid, const TaskStateResult& state,
                                        const AsanaConnection& connection);

}  // namespace tidemarrow::asana
