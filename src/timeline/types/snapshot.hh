#pragma once
// The records of the timeline snapshot that most commands return.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hh"
#include "base/recurring_stretches.hh"
#include "base/result.hh"
#include "base/spanned_text.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow {

// One entry of a person's day-start history: from `from_ms` on, the day
// starts `offset_ms` after midnight.
struct DayAnchor {
  ZonedMs from_ms;
  Duration offset_ms;
  bool operator==(const DayAnchor&) const = default;
};

struct Assignee {
  std::string id;
  std::string name;
  std::string role;
  std::string avatar_color;
  std::string avatar_url;
  std::int64_t sort_order = 0;
  std::string asana_gid;
  std::string team_id;
  bool admin = false;
  std::string lead_id;
  bool general_admin = false;
  std::string time_zone;
  std::vector<DayAnchor> day_anchors;
  bool operator==(const Assignee&) const = default;
};

struct Team {
  std::string id;
  std::string name;
  std::int64_t sort_order = 0;
  std::string admin_id;
  bool operator==(const Team&) const = default;
};

struct PersonRow {
  std::string id;
  std::string assignee_id;
  std::int64_t sort_order = 0;
  // What the page sends back when it rewrites the row; see row_versions.hh.
  std::string version;
  bool operator==(const PersonRow&) const = default;
};

// `created_at` is the stamp as it is stored (the time of writing, or an
// Asana comment's own): a label shown and sorted by, never computed with.
struct SlotComment {
  std::string id;
  std::string slot_id;
  std::string author_id;
  std::string body;
  std::string created_at;
  std::string author_name;
  bool operator==(const SlotComment&) const = default;
};

// A snapshot's whole JSON text written from kept pieces rather than from
// records: the text itself, shared by every answer of the same stored state
// for the same viewer, or the writer of it, which a caller runs once it has
// let go of its locks (the pieces it writes from never change).
struct PrewrittenJson {
  // A text written before, in its spans.
  std::shared_ptr<const SpannedText> text;
  // The writer, for a caller that shares the text with the other answers:
  // the text in the spans it is made of, where they lie.
  std::function<std::shared_ptr<const SpannedText>()> write;
  // The same text written for a caller that keeps it to itself.
  std::function<std::string()> write_own;
  // The version of this answer, for a caller that may later ask for what
  // changed since it; unset where there is none.
  std::function<std::string()> version;
  // The changes since the version a caller holds, as JSON, or nothing when
  // only the whole text will do (see readmodel/answer_changes.hh).
  std::function<std::optional<std::string>(std::string_view held)> write_changes;
  // Where a text `write` answered repeats the stretches of texts written
  // before it (see base/recurring_stretches.hh); nothing when not known.
  std::function<std::shared_ptr<const RecurringStretches>(const std::shared_ptr<const SpannedText>& written)>
      stretches_of;

  bool empty() const { return !text && !write; }
  // The text in its spans, written now when its writing was left to the
  // caller.
  std::shared_ptr<const SpannedText> spanned() const { return text ? text : write(); }
  // The text as one string (joined from its spans: for callers that need
  // one).
  std::shared_ptr<const std::string> written() const {
    return std::make_shared<const std::string>(spanned()->joined());
  }
  bool operator==(const PrewrittenJson& other) const {
    if (empty() || other.empty()) return empty() == other.empty();
    return spanned()->same_bytes(*other.spanned());
  }
};

// `anchor_start` and `updated_at` are the stored settings' texts, answered
// as they are stored.
struct TimelineSnapshot {
  std::string anchor_start;
  std::vector<Assignee> assignees;
  std::vector<Team> teams;
  std::vector<PersonRow> rows;
  std::vector<Slot> slots;
  std::vector<SlotComment> comments;
  std::string updated_at;
  std::vector<std::string> holes;
  // Set instead of all the fields above when the snapshot is written
  // straight from the kept timeline.
  PrewrittenJson prewritten_json;
  bool operator==(const TimelineSnapshot&) const = default;
};

struct UnfitTask {
  std::string title;
  Deadline deadline_at;
  std::string person;
  bool operator==(const UnfitTask&) const = default;
};

void write_json(std::string& out, const Assignee& a);
void write_json(std::string& out, const Team& t);
void write_json(std::string& out, const PersonRow& r);
void write_json(std::string& out, const SlotComment& c);
void write_json(std::string& out, const TimelineSnapshot& s);
void write_json(std::string& out, const UnfitTask& u);
std::string serialize_assignee(const Assignee& a);
std::string serialize_team(const Team& t);
std::string serialize_person_row(const PersonRow& r);
std::string serialize_slot_comment(const SlotComment& c);
std::string serialize_timeline_snapshot(const TimelineSnapshot& s);
std::string serialize_unfit_task(const UnfitTask& u);

// A comment is read back only from the `comments` argument of a restore.
Status read_into(const json::Source& src, const json::Value& v, SlotComment& out);
// The two forms apart, for a caller that has already told an object from an
// array; each refuses any other value with the record's name text.
Result<SlotComment> read_slot_comment_object(const json::Source& src, const json::Value& object);
Result<SlotComment> read_slot_comment_array(const json::Source& src, const json::Value& array);

}  // namespace tidemarrow
