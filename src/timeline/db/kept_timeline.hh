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
// in their departments' order); the comments also when a row is built
// again, since a comment is shown with its slot and narrowed by the slot's
// person. Narrowing for a viewer reads only the kept people and
// departments. The two stamps are read at every answer.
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
#include "timeline/db/connection.hh"
#include "timeline/db/db_clocks.hh"
#include "timeline/db/kept_changes.hh"
#include "timeline/db/snapshot_tables.hh"
#include "timeline/db/snapshot_viewer.hh"
#include "timeline/types/open_holes.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

class KeptTimeline {
 public:
  // Notes the writes the change log holds. Any moment will do; nothing is
  // read but the log.
  void note_changes(Connection& conn);

  // Brings the kept state up to date with the stored timeline and writes
  // the snapshot for `viewer`. `laid` hands in every stored slot (grouped
  // by row) when the caller just read them all and found them laid out.
  // A write answers through here too: when it touched a few rows and the
  // pass leaves each of them as stored (no hole open), the lay-out step's
  // look at them is done now, under the write's lock, storing nothing; the
  // reads that follow then find the state settled and share their lock.
  Result<std::string> answer(Connection& conn, SnapshotViewer viewer, const Clocks& clocks,
                             std::optional<std::vector<Slot>> laid = std::nullopt);

  // get_timeline's lay-out step: lays out again every row whose layout is
  // not known to be settled and stores what moved, as a full re-lay would.
  // After a full re-lay that moved nothing, hands back every stored slot.
  Result<std::optional<std::vector<Slot>>> relayout_unsettled(Connection& conn, const Clocks& clocks);

  // Whether an answer for `now_zoned_ms` can be written from what is kept
  // without reading or writing anything but the stamps. `versions` are the
  // file's current ones.
  bool settled(const FileVersions& versions, std::int64_t cut_ms, const TeamCalendar* cal,
               const OpenHoles& holes, bool layout_needed) const;
  // The answer from the kept state alone, for a caller that found it
  // settled (and holds it unchanged meanwhile).
  std::string write_settled(SnapshotViewer viewer, const std::string& anchor_start,
                            const std::string& updated_at) const;

  // Forgets everything: the next answer reads the whole timeline.
  void drop();

 private:
  struct Run {
    std::string person_id;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  struct Row {
    std::string text;       // the shown slots' JSON objects joined by ','
    std::vector<Run> runs;  // the stretches of `text` by slot person
    std::string version;
  };
  struct Comment {
    std::string slot_id;
    std::string slot_person;
    std::string text;
  };

  Status sync(Connection& conn, const Clocks& clocks, std::optional<std::vector<Slot>>& laid);
  Status check_file(Connection& conn);
  Status refresh_calendar(Connection& conn);
  Status rebuild_rows(Connection& conn, std::optional<std::vector<Slot>>& laid);
  void put_row(const std::string& row_id, const std::vector<const Slot*>& stored);
  Status prune_holes(Connection& conn);
  Status settle_touched_layouts(Connection& conn);
  void write(std::string& out, SnapshotViewer viewer, const std::string& anchor_start,
             const std::string& updated_at) const;

  bool cold_ = true;
  bool log_ready_ = false;
  FileVersions versions_;
  std::int64_t cut_ms_ = 0;
  std::shared_ptr<const TeamCalendar> calendar_;         // the one the kept rows were written by
  std::shared_ptr<const TeamCalendar> layout_calendar_;  // the one the settled layouts were checked by
  std::string empty_row_version_;

  KeptChanges pending_;
  bool all_rows_dirty_ = true;
  bool all_groups_unsettled_ = true;
  bool comments_dirty_ = true;

  std::vector<Assignee> people_;
  std::vector<Team> teams_;
  std::vector<PersonRow> person_rows_;
  std::vector<Comment> comments_;
  std::map<std::string, Row, std::less<>> rows_;
  // The open holes the kept layouts were settled with.
  std::vector<std::string> holes_seen_;
  // The holes of the last answer, with the person of each hole's slot.
  std::vector<std::pair<std::string, std::string>> holes_;
};

}  // namespace tidemarrow::db
