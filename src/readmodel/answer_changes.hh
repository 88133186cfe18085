#pragma once
// What changed between two answers of the kept timeline, for a page that
// holds the first and names it. A team's snapshot runs to megabytes while
// a write changes a row or two: our page names the version of the snapshot
// it holds, and the answer may then carry only what differs from it. The
// page rebuilds the whole snapshot from what it holds and what changed, so
// everything above its transport sees exactly what a whole answer gives.
//
// A version names one published state (a `KeptAnswer`) narrowed for one
// viewer: "<epoch>.<serial>.<narrowing tag>". The epoch is drawn at random
// for each kept timeline, so a version of another run (or another service)
// is never taken for one of this. The last few states are kept as outlines
// (which row object each row was, never the rows' text, so an old state
// holds no text in memory), and a version among them can be answered with
// what changed since; any other (unknown, too old, another viewer's) gets
// the whole snapshot, and so does a change of whom the viewer sees, or one
// that touches much of the team (the whole text is then shared by every
// reader, which a change per reader would not be).
//
// The changes, as JSON (every key but `since`, `anchorStart` and
// `updatedAt` only when its list differs):
//   {"since":V,"anchorStart":…,
//    "assignees":{"ids":[…],"set":[…]},"teams":…,"rows":…,   // by `id`
//    "slots":[items…],"slotRows":{"rows":[row ids],"set":[[row id,n],…]},
//    "comments":{"ids":…,"set":…},"updatedAt":…,"holes":[…]}
// A keyed list: `set` holds the items new or changed (by `id`), `ids` the
// whole list's ids in order, sent only when the order or membership
// changed; every other item is the held one of that id. Slots go by row:
// `slotRows.rows` the shown row ids in order (again only when they
// changed), `slotRows.set` each changed row with the number of its items,
// which follow one another in `slots`: a row's shown slots in order, each a
// slot object or [from, to], the held slots of that row from index `from`
// up to `to` (the slots that stand, told by their prints). A row not in
// `set` keeps the held slots of that row id. (The changed slots themselves
// lie in a list under "slots", as in a whole snapshot, for whatever reads a
// reply's slots on its way.)

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readmodel/kept_answer.hh"
#include "readmodel/snapshot_viewer.hh"

namespace tidemarrow::db {

// A short tag of how `viewer` sees `answer`: every viewer who sees everyone
// holds the same snapshot ("w"); any other is tagged by their id, since a
// page that signs in as someone else holds another narrowing.
std::string narrowing_tag(const KeptAnswer& answer, SnapshotViewer viewer);

// What a kept state was, enough to tell what changed since.
struct AnswerOutline {
  struct Row {
    std::weak_ptr<const KeptRow> row;
    std::string version;
    std::vector<KeptRow::Run> runs;
    std::shared_ptr<const KeptRow::Prints> prints;
  };
  std::uint64_t serial = 0;
  std::shared_ptr<const std::vector<Assignee>> people;
  std::shared_ptr<const std::vector<Team>> teams;
  std::shared_ptr<const std::vector<PersonRow>> person_rows;
  std::shared_ptr<const std::vector<KeptComment>> comments;
  std::map<std::string, Row, std::less<>> rows;
  std::vector<std::pair<std::string, std::string>> holes;
  std::string empty_row_version;
};

class AnswerHistory {
 public:
  // States kept to answer changes since.
  static constexpr std::size_t kKept = 16;

  AnswerHistory();
  AnswerHistory(const AnswerHistory&) = delete;
  AnswerHistory& operator=(const AnswerHistory&) = delete;

  // Notes a state just published (its serial set).
  void keep(const KeptAnswer& answer);
  // The version of the state `serial` narrowed as `tag` says.
  std::string version_of(std::uint64_t serial, std::string_view tag) const;
  // The kept state `version` names for the narrowing `tag`; nothing when
  // it is not one of this history's, is another narrowing's, or is no
  // longer kept.
  std::shared_ptr<const AnswerOutline> find(std::string_view version, std::string_view tag) const;

 private:
  const std::string epoch_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const AnswerOutline>> kept_;  // oldest first
};

// The changes from `held` to `now` narrowed for `viewer`, as JSON (see
// above); nothing when only the whole snapshot will do.
std::optional<std::string> write_changes(const AnswerOutline& held, std::string_view held_version,
                                         const KeptAnswer& now, SnapshotViewer viewer,
                                         const std::string& anchor_start, const std::string& updated_at);

}  // namespace tidemarrow::db
