#pragma once
// The bounds of the values a client sends, checked by every command that
// takes them before anything is read or written: times from 1970 to the end
// of 9999, lengths up to one year, and caps on the texts that nothing needs
// more of. Without them one request could make a task of thousands of
// years, cut into tens of thousands of pieces that every snapshot carries.
//
// A time given as text that does not read at all (kUnreadableTime, as the
// JSON readers give it) is not refused here: each command treats it as it
// always has (absent, or its own "Invalid slot time"). Only a whole slot
// record, which would be stored as it is, is refused for one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/dispatch/command.hh"
#include "base/result.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/team_holidays.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::commands {

inline constexpr std::string_view kInvalidTimeText = "Invalid slot time";
inline constexpr std::string_view kInvalidLengthText = "Invalid length";
inline constexpr std::string_view kTitleTooLongText = "The title is too long";
inline constexpr std::string_view kDescriptionTooLongText = "The description is too long";
inline constexpr std::string_view kDepartmentNameTooLongText = "The department name is too long";

// 1970-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z.
inline constexpr std::int64_t kEarliestTimeMs = 0;
inline constexpr std::int64_t kLatestTimeMs = 253'402'300'799'999;
inline constexpr std::int64_t kLongestLengthMs = 365LL * 86'400'000;
// Characters (Unicode scalar values) and bytes.
inline constexpr std::size_t kTitleMaxChars = 500;
inline constexpr std::size_t kDescriptionMaxBytes = 1'000'000;
// The page's own limit for department names, counted after trimming.
inline constexpr std::size_t kDepartmentNameMaxChars = 40;

// The lists a command takes, each with its most items. A page at 1,000
// people sends far fewer (a row's slots, a few rows, the team's people);
// without a bound one call of millions of ids holds the lock for seconds.
enum class ListKind {
  SlotIds,
  Slots,
  SlotUpdates,
  Comments,
  Rows,
  RowVersions,
  Holes,
  TaskKeys,
  People,
  PersonMoves,
  HolidayRanges,
  HolidayWorkers,
};
inline constexpr std::size_t kMostSlotItems = 10'000;
inline constexpr std::size_t kMostRowItems = 5'000;
inline constexpr std::size_t kMostPersonItems = 5'000;

// The bound of list `key` of that kind: "Too many <items> in `key` (at
// most N)", refused before the list is read.
dispatch::ListBound list_bound(ListKind kind, std::string_view key);
// A nested list, checked after decoding.
Status check_list_size(ListKind kind, std::string_view key, std::size_t size);
Status check_team_holidays(const TeamHolidays& holidays);

// A time given as a number ("Invalid slot time").
Status check_time_ms(ZonedMs t);
Status check_time_ms(const std::optional<ZonedMs>& t);
// A time given as text: one that read must lie in range; one that did not
// read passes.
Status check_time_text(ZonedMs t);
Status check_time_text(const std::optional<ZonedMs>& t);
Status check_deadline_text(const std::optional<Deadline>& d);
// An asked length (a new slot's, a resize, a train update): at most one
// year ("Invalid length"). Zero and below pass: the operations make them
// one quarter hour, the shortest slot.
Status check_length_ms(Duration length);
Status check_length_ms(const std::optional<Duration>& length);
// The stored length of a whole slot record: 0 to one year.
Status check_record_length_ms(Duration length);

Status check_title(std::string_view title);
Status check_description(std::string_view description);
Status check_department_name(std::string_view name);

// Every bounded field of a record.
Status check_slot(const Slot& slot);
Status check_slots(const std::vector<Slot>& slots);
Status check_partial(const CreateSlotPartial& partial);
Status check_patch(const UpdateSlotPatch& patch);
Status check_restore_updates(const std::vector<RestoreSlotUpdate>& updates);

}  // namespace tidemarrow::commands
