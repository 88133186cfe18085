#pragma once
// The timeline kept between calls: each row's shown slots as JSON text (with
// its version), the small tables, and which rows are known to be laid out,
// so that an answer writes out only what changed since the last one.
//
// What a kept row depends on, and what makes it be built again:
// - its slots: any write to a slot of the row, by any statement on the
//   working connection (the change log's triggers, which see both rows of a
//   move);
// - the day: the history cut (three days before today in the app zone)
//   decides which slots are shown and names the version, so a new cut
//   builds every row again;
// - the calendar: zones, day starts, holidays and the weekend rule name the
//   Offline parts and lay the rows out, so a calendar of other settings
//   builds every row again and makes every row's layout unknown;
// - the open holes (the connection's set): the pass keeps a hole open only
//   in the row of its piece, so a hole opened or closed makes that row's
//   layout unknown, and any open hole is checked again at every answer;
// - anything written by another connection, and any schema change: the
//   whole kept state is dropped.
// The people, departments, rows and comments are read again when their
// tables change (the people also when the departments do: they are listed
// in their departments' order). A comment is shown with its slot and
// narrowed by the slot's person: the rows built again tell which commented
// slots they show (kept_comments). Narrowing for a viewer reads only the
// kept people and departments. The two stamps are read at every answer.
//
// An answer is written from pieces that never change once made (see
// kept_answer.hh): the calls that get it write it after letting go of the
// lock, and the answers of one state share the pieces and their texts.
//
// The kept state is an optimisation only: every answer is byte for byte the
// one a fresh load writes. It is used only outside a transaction, so that
// nothing it keeps can be rolled back under it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.hh"
#include "readmodel/answer_changes.hh"
#include "readmodel/kept_answer.hh"
#include "readmodel/kept_comments.hh"
#include "readmodel/kept_row_building.hh"
#include "readmodel/snapshot_viewer.hh"
#include "readmodel/staged_rows.hh"
#include "store/db_clocks.hh"
#include "store/schema/kept_changes.hh"
#include "store/snapshot_tables.hh"
#include "store/sql/connection.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/types/team_calendar.hh"

namespace tidemarrow::db {

// What a write's own pass found of a row it laid out and stored: the row
// in the pass's order, which one more pass by `calendar` with the open
// holes `holes` gives back exactly and closing none (LaidRow::holds_still).
// The lay-out step after the write takes it for its own pass over the
// row when the row as stored is exactly these slots and the calendar and
// the holes are these: the pass reads nothing else, so it would find the
// same.
struct HeldStill {
  std::vector<Slot> laid;
  std::vector<std::string> holes;
  std::shared_ptr<const TeamCalendar> calendar;
};

class KeptTimeline {
 public:
  // A rebuild of every row builds the rows' texts on up to `threads`.
  explicit KeptTimeline(RowTextThreads threads = RowTextThreads::of_machine()) : text_threads_(threads) {}

  // Notes the writes the change log holds. Any moment will do; nothing is
  // read but the log.
  void note_changes(Connection& conn);

  // Brings the kept state up to date with the stored timeline and hands
  // back the snapshot for `viewer`, to be written from the pieces of this
  // state once the caller has let go of its locks. `laid` hands in every
  // stored slot (grouped by row) when the caller just read them all and
  // found them laid out.
  // A write answers through here too: when it touched a few rows and the
  // pass leaves each of them as stored (no hole open), the lay-out step's
  // look at them is done now, under the write's lock, storing nothing; the
  // reads that follow then find the state settled and share their lock.
  Result<PrewrittenJson> answer(Connection& conn, SnapshotViewer viewer, const Clocks& clocks,
                                std::optional<std::vector<Slot>> laid = std::nullopt);

  // get_timeline's lay-out step: lays out again every row whose layout is
  // not known to be settled and stores what moved, as a full re-lay would.
  // After a full re-lay that moved nothing, hands back every stored slot.
  Result<std::optional<std::vector<Slot>>> relayout_unsettled(Connection& conn, const Clocks& clocks);

  // Takes the word of a write that has just laid out every row, stored
  // them, and found that a re-lay of every row by the calendar in force
  // and the open holes leaves each row as stored: the state is then what
  // the full re-lay of relayout_unsettled leaves when it moves nothing,
  // without laying the team out again. False when the state is cold or
  // the file was written by another connection: then the lay-out step runs
  // as it would.
  Result<bool> take_laid_out(Connection& conn);

  // A start that has just laid out and stored every row, outside a
  // transaction, and found that a re-lay of every row by the calendar in
  // force (no hole open) leaves each as stored, hands in every stored slot
  // (grouped by row) for the first lay-out step to take.
  Status keep_start_lay_out(Connection& conn, std::vector<Slot> stored);
  // The slots the start handed in, while nothing was written since and the
  // calendar and the open holes are those they were laid out by: the state
  // is then what the full re-lay of relayout_unsettled leaves when it moves
  // nothing. Nothing otherwise. Either way they are let go.
  Result<std::optional<std::vector<Slot>>> take_start_lay_out(Connection& conn);

  // Whether an answer for `now_zoned_ms` can be written from what is kept
  // without reading or writing anything but the stamps. `versions` are the
  // file's current ones.
  bool settled(const FileVersions& versions, ZonedMs cut_ms, const TeamCalendar* cal,
               const OpenHoles& holes, bool layout_needed) const;
  // The pieces of the last answer, for a caller that found the state
  // settled (and holds it unchanged meanwhile).
  std::shared_ptr<const KeptAnswer> published() const { return published_; }
  // The last states published, for answers of what changed since one.
  std::shared_ptr<const AnswerHistory> history() const { return history_; }

  // A write that has just committed hands in a row's laying group as it
  // now stores it (every stored slot of the group, in any order), for the
  // lay-out step and the answer after it to take instead of reading the
  // group again. Any later write to the group makes it be read again.
  // With `held`, the write's pass over it, for the lay-out step to take
  // when it finds the group read and the inputs of the pass unchanged.
  void take_written_group(Connection& conn, const std::string& group, std::vector<Slot> stored,
                          std::optional<HeldStill> held = std::nullopt);

  // A team-wide change about to store every row hands each row, as it
  // stores it, to the rows staged here (inside its transaction): built by
  // the calendar in force and the history cut of `clocks`' now, beside the
  // change. When that calendar or cut is not the kept rows', every row is
  // built again after the change anyway: the kept rows go now, not once
  // the new ones stand beside them. Nothing when the state is cold.
  std::unique_ptr<StagedRows> stage_rows(Connection& conn, const Clocks& clocks);
  // The staged rows of a change that has committed and found every row as
  // a re-lay of every row leaves it, every row handed in; for the next
  // answer to take as its rebuild of every row while nothing is written
  // and the calendar, the cut and the comments are the ones they were
  // built with (else it reads the rows). The answer after it is then
  // given an empty list of laid slots, which stands for these. False when
  // the state cannot take them: the answer must then be loaded as any
  // other.
  Result<bool> keep_staged_rows(Connection& conn, std::unique_ptr<StagedRows> rows);

  // Forgets everything: the next answer reads the whole timeline.
  void drop();

 private:
  Result<std::optional<std::vector<Slot>>> relayout_unsettled_once(Connection& conn, const Clocks& clocks);
  Status sync(Connection& conn, const Clocks& clocks, std::optional<std::vector<Slot>>& laid);
  Status check_file(Connection& conn);
  Status refresh_people_and_calendar(Connection& conn);
  Status rebuild_rows(Connection& conn, std::optional<std::vector<Slot>>& laid);
  // Labels the given slots' day parts in place as it writes them.
  void put_row(const std::string& row_id, const std::vector<Slot*>& stored);
  void keep_built_row(std::string_view row_id, BuiltRow built);
  Status prune_holes(Connection& conn);
  // Whether this answer checks the lay-outs of the groups its writes touched
  // (settle_touched_layouts), which the building of their rows reads for.
  bool touched_layouts_checked() const;
  Status settle_touched_layouts(Connection& conn);
  // Re-lays the pending groups (and the groups a re-lay of every row would
  // still write) by themselves when that stores what a re-lay of every row
  // stores; false when only the full re-lay will do.
  Result<bool> relayout_pending_groups(Connection& conn, const TeamCalendar& cal, const Clocks& clocks);
  // The pass over a group as read (schedule_in_order), or the row a write's
  // pass left it as when that shows what the pass would give.
  std::vector<Slot> lay_out_group(const std::string& group, const TeamCalendar& cal, OpenHoles& holes,
                                  const std::vector<Slot>& stored);
  void publish();

  RowTextThreads text_threads_;
  bool cold_ = true;
  // A change's rows, built as it stored them, and whether the laid slots
  // the answer is given stand for them.
  std::unique_ptr<StagedRows> staged_;
  bool laid_stands_for_staged_ = false;
  // What the start handed in, and the calendar it was laid out by.
  std::optional<std::vector<Slot>> start_laid_;
  std::shared_ptr<const TeamCalendar> start_calendar_;
  bool log_ready_ = false;
  FileVersions versions_;
  bool row_id_takes_null_ = true;  // of the file at versions_
  ZonedMs cut_ms_;
  std::shared_ptr<const TeamCalendar> calendar_;         // the one the kept rows were written by
  std::shared_ptr<const TeamCalendar> layout_calendar_;  // the one the settled layouts were checked by
  std::string empty_row_version_;

  KeptChanges pending_;
  // Within one answer: each touched row's slots as its laying group was
  // read to build the row, for the check of its lay-out to take instead of
  // reading them again; and as the lay-out step read them, for the answer
  // after it to build the row from (forgotten once the group is written).
  std::map<std::string, std::vector<Slot>, std::less<>> group_reads_;
  // What the writes' passes found of the groups they handed in, forgotten
  // with their reads.
  std::map<std::string, HeldStill, std::less<>> held_still_;
  bool all_rows_dirty_ = true;
  bool all_groups_unsettled_ = true;
  bool comments_dirty_ = true;
  // Settled groups whose layout stands but which a re-lay that stores every
  // row would still write (a label, a status, a refused overlap); unknown
  // after a full re-lay that moved nothing, which does not look.
  std::set<std::string, std::less<>> restless_;
  bool restless_unknown_ = true;

  std::shared_ptr<const std::vector<Assignee>> people_;
  std::shared_ptr<const std::vector<Team>> teams_;
  std::shared_ptr<const std::vector<PersonRow>> person_rows_;
  KeptComments comments_;
  std::map<std::string, std::shared_ptr<const KeptRow>, std::less<>> rows_;
  // The open holes the kept layouts were settled with.
  std::vector<std::string> holes_seen_;
  // The holes of the last answer, with the person of each hole's slot.
  std::vector<std::pair<std::string, std::string>> holes_;
  // What the last answer was written from; made again when anything above
  // changed.
  std::shared_ptr<const KeptAnswer> published_;
  bool publish_needed_ = true;
  std::uint64_t published_count_ = 0;
  std::shared_ptr<AnswerHistory> history_ = std::make_shared<AnswerHistory>();
};

}  // namespace tidemarrow::db
