/*
 * Holds the values of a command to fixed limits and answers with a refusal text for the first one
 * that breaks them. Small checks of a time, a length or a text are combined into checks of a slot,
 * a partial, a patch and a list of updates. The list limits come from one table, which serves both
 * the bound declared with an argument and the check of a list nested inside a value. A check never
 * alters what it is given.
 */
#include "app/commands/value_bounds.hh"

#include <string>

#include "store/people_text.hh"
#include "timeline/types/time_json.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::commands {
namespace {

Error refusal(std::string_view text) { return make_error(std::string(text)); }

// items is a plural noun set into the refusal text as it stands. It views a string literal, so
// copies of the struct stay valid.
struct ListLimit {
  std::string_view items;
  std::size_t most;
};

ListLimit limit_of(ListKind kind) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // new kind that has no limit yet.
  switch (kind) {
    case ListKind::SlotIds: return {"slot ids", kMostSlotItems};
    case ListKind::Slots: return {"slots", kMostSlotItems};
    case ListKind::SlotUpdates: return {"slot updates", kMostSlotItems};
    case ListKind::Comments: return {"comments", kMostSlotItems};
    case ListKind::Holes: return {"holes", kMostSlotItems};
    case ListKind::TaskKeys: return {"task keys", kMostSlotItems};
    case ListKind::Rows: return {"rows", kMostRowItems};
    case ListKind::RowVersions: return {"row versions", kMostRowItems};
    case ListKind::People: return {"people", kMostPersonItems};
    case ListKind::PersonMoves: return {"moves", kMostPersonItems};
    case ListKind::HolidayRanges: return {"holidays", kMostSlotItems};
    case ListKind::HolidayWorkers: return {"holiday workers", kMostPersonItems};
  }
  // Reached only by a value outside the listed kinds; its limit of 0 refuses every list that is
  // not empty.
  return {"items", 0};
}

std::string too_many_text(const ListLimit& limit, std::string_view key) {
  return "Too many " + std::string(limit.items) + " in `" + std::string(key) + "` (at most " +
         std::to_string(limit.most) + ")";
}

}  // namespace

dispatch::ListBound list_bound(ListKind kind, std::string_view key) {
  const ListLimit limit = limit_of(kind);
  // The refusal text is built along with the bound, before any list has arrived, so it names the
  // limit and not the size sent.
  return dispatch::ListBound{limit.most, too_many_text(limit, key)};
}

Status check_list_size(ListKind kind, std::string_view key, std::size_t size) {
  const ListLimit limit = limit_of(kind);
  // A list of exactly the limit passes.
  if (size > limit.most) return make_error(too_many_text(limit, key));
  return {};
}

Status check_team_holidays(const TeamHolidays& holidays) {
  // These lists sit inside one argument and have no bound of their own at registration, so they
  // are counted here; the dotted key tells the caller which one was too long.
  TRY(check_list_size(ListKind::HolidayRanges, "holidays.ranges", holidays.ranges.size()));
  return check_list_size(ListKind::HolidayWorkers, "holidays.workers", holidays.workers.size());
}

Status check_time_ms(ZonedMs t) {
  // Both ends of the range are themselves allowed.
  if (t.ms() < kEarliestTimeMs || t.ms() > kLatestTimeMs) return refusal(kInvalidTimeText);
  return {};
}

Status check_time_ms(const std::optional<ZonedMs>& t) { return t ? check_time_ms(*t) : Status{}; }

// The marker for a text that did not read is let through, so that the operation can deal with it;
// other times are held to the range.
Status check_time_text(ZonedMs t) { return t == kUnreadableTime ? Status{} : check_time_ms(t); }

Status check_time_text(const std::optional<ZonedMs>& t) { return t ? check_time_text(*t) : Status{}; }

Status check_deadline_text(const std::optional<Deadline>& d) {
  // Absence has two levels: the optional may be empty, and so may the Deadline inside it. The time
  // is read only when both are present.
  return d && *d ? check_time_text(d->at()) : Status{};
}

Status check_length_ms(Duration length) {
  // Only the upper end is held here; check_record_length_ms adds the lower one.
  if (length.ms() > kLongestLengthMs) return refusal(kInvalidLengthText);
  return {};
}

Status check_record_length_ms(Duration length) {
  // Zero is allowed, so a record may have no length.
  if (length < Duration(0)) return refusal(kInvalidLengthText);
  return check_length_ms(length);
}

Status check_length_ms(const std::optional<Duration>& length) {
  return length ? check_length_ms(*length) : Status{};
}

Status check_title(std::string_view title) {
  // Bytes first: a text of fewer bytes cannot have more characters.
  if (title.size() > kTitleMaxChars && db::character_count(title) > kTitleMaxChars) return refusal(kTitleTooLongText);
  return {};
}

Status check_description(std::string_view description) {
  // The limit counts bytes, not characters as for the title: a two-byte character uses up two.
  if (description.size() > kDescriptionMaxBytes) return refusal(kDescriptionTooLongText);
  return {};
}

Status check_department_name(std::string_view name) {
  // White space at the ends is trimmed before counting and does not use up the limit.
  if (db::character_count(db::trim_white_space(name)) > kDepartmentNameMaxChars) {
    return refusal(kDepartmentNameTooLongText);
  }
  return {};
}

Status check_slot(const Slot& slot) {
  // A record is stored as it is: a time of it that did not read is refused.
  TRY(check_time_ms(slot.start_at));
  TRY(check_time_ms(slot.end_at));
  if (slot.deadline_at) TRY(check_time_ms(slot.deadline_at.at()));
  TRY(check_record_length_ms(slot.duration_ms));
  TRY(check_title(slot.title));
  return check_description(slot.description);
}

Status check_slots(const std::vector<Slot>& slots) {
  // An empty list passes, and the first bad slot ends the loop.
  for (const Slot& slot : slots) TRY(check_slot(slot));
  return {};
}

Status check_partial(const CreateSlotPartial& partial) {
  TRY(check_length_ms(partial.duration_ms));
  if (partial.title) TRY(check_title(*partial.title));
  if (partial.description) TRY(check_description(*partial.description));
  return {};
}

Status check_patch(const UpdateSlotPatch& patch) {
  // The tail start and the deadline may hold an unreadable time, which is left to the operation.
  // The times below them get the strict range check.
  TRY(check_time_text(patch.tail_start_at));
  TRY(check_deadline_text(patch.deadline_at));
  TRY(check_time_ms(patch.done_at_ms));
  TRY(check_time_ms(patch.started_at_ms));
  TRY(check_time_ms(patch.now_ms));
  TRY(check_time_ms(patch.edge_ms));
  TRY(check_length_ms(patch.duration_ms));
  if (patch.title) TRY(check_title(*patch.title));
  if (patch.description) TRY(check_description(*patch.description));
  return {};
}

Status check_restore_updates(const std::vector<RestoreSlotUpdate>& updates) {
  for (const RestoreSlotUpdate& update : updates) {
    // Unreadable times pass here, while check_slot refuses them in a whole record.
    TRY(check_time_text(update.start_at));
    TRY(check_time_text(update.end_at));
    TRY(check_length_ms(update.duration_ms));
  }
  return {};
}

}  // namespace tidemarrow::commands
