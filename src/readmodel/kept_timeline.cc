#include "readmodel/kept_timeline.hh"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/json/write.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/meta.hh"
#include "store/row_mapping.hh"
#include "store/row_store.hh"
#include "store/row_versions.hh"
#include "store/save_slots.hh"
#include "store/schema/schema_columns.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/orderings/orderings_day_parts.hh"
#include "timeline/math/pass/open_holes.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"

namespace tidemarrow::db {
namespace {

constexpr std::string_view kShownSlots = "SELECT * FROM slots WHERE end_at >= ?1 ORDER BY row_id, sort_order, id";
constexpr std::string_view kShownSlotsOfRow =
    "SELECT * FROM slots WHERE row_id = ?1 AND end_at >= ?2 ORDER BY sort_order, id";
// The same for the slots without a row (?1 is then the empty text).
constexpr std::string_view kShownRowlessSlots =
    "SELECT * FROM slots WHERE COALESCE(row_id, '') = ?1 AND end_at >= ?2 ORDER BY sort_order, id";
// A laying group: the row's slots, and a person's slots without a row.
// In the table's own order, as a scan of every slot would read them; each
// half finds its slots through the row index rather than a scan. Where the
// row column cannot hold NULL (as every file this program makes or
// upgrades), the test for NULL is left out: beside it, SQLite would answer
// the rowless half with a scan of the whole table.
constexpr std::string_view kSlotsOfGroup =
    "SELECT * FROM slots WHERE rowid IN (SELECT rowid FROM slots WHERE row_id = ?1 UNION ALL"
    " SELECT rowid FROM slots WHERE row_id = '' AND assignee_id = ?1) ORDER BY rowid";
constexpr std::string_view kSlotsOfGroupWithNullRows =
    "SELECT * FROM slots WHERE rowid IN (SELECT rowid FROM slots WHERE row_id = ?1 UNION ALL"
    " SELECT rowid FROM slots WHERE (row_id IS NULL OR row_id = '') AND assignee_id = ?1) ORDER BY rowid";
constexpr std::string_view kRowlessOfGroup = "SELECT 1 FROM slots WHERE row_id = '' AND assignee_id = ?1 LIMIT 1";
constexpr std::string_view kPlaceOfSlot =
    "SELECT COALESCE(row_id, ''), COALESCE(assignee_id, ''), end_at FROM slots WHERE id = ?1";

// Past this many rows (or laying groups) to read, one read of every slot
// beats a read per row.
constexpr std::size_t kRowReadsBeforeFullRead = 8;
// How many times one lay-out step lays out again the rows it just stored.
constexpr int kRelayRounds = 4;

struct SlotPlace {
  std::string row_id;
  std::string person_id;
  std::string end_at;
};

Result<std::optional<SlotPlace>> place_of(Connection& conn, const std::string& slot_id) {
  return conn.query_optional(
      kPlaceOfSlot,
      [](const Statement& row) -> Result<SlotPlace> {
        SlotPlace p;
        TRY_ASSIGN(p.row_id, row.text(0));
        TRY_ASSIGN(p.person_id, row.text(1));
        TRY_ASSIGN(p.end_at, row.text(2));
        return p;
      },
      slot_id);
}

std::string group_of(const Slot& s) { return s.row_id.empty() ? s.assignee_id : s.row_id; }

// A laying group's own stored slots, as a full re-lay splits them.
Result<RelaidGroup> read_group(Connection& conn, const std::string& group, bool rows_may_be_null) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(rows_may_be_null ? kSlotsOfGroupWithNullRows : kSlotsOfGroup));
  TRY(stmt.bind_all(group));
  RelaidGroup relaid;
  TRY_ASSIGN(relaid.stored, collect_slots(stmt));
  std::erase_if(relaid.stored, [&](const Slot& s) { return group_of(s) != group; });
  return relaid;
}

// What kShownSlotsOfRow gives, taken from a read of the row's laying group:
// the shown slots of the group, in place, in the row's order.
std::vector<const Slot*> shown_of_row(const std::vector<Slot>& group, const std::string& row_id, ZonedMs cut) {
  std::vector<const Slot*> shown;
  for (const Slot& s : group) {
    if (s.row_id == row_id && is_shown_from(s.end_at, cut)) shown.push_back(&s);
  }
  std::sort(shown.begin(), shown.end(), [](const Slot* a, const Slot* b) {
    return std::tie(a->sort_order, a->id) < std::tie(b->sort_order, b->id);
  });
  return shown;
}

// The rows a read of kShownSlots gives, from every stored slot: each row's
// shown slots in (sort_order, id) order, the rows by id, the slots left
// where they lie.
std::vector<RowToBuild> shown_rows_of(std::vector<Slot>& stored, ZonedMs cut) {
  std::vector<RowToBuild> rows;
  std::unordered_map<std::string_view, std::size_t> row_of;
  for (Slot& s : stored) {
    if (!is_shown_from(s.end_at, cut)) continue;
    const auto [at, added] = row_of.try_emplace(s.row_id, rows.size());
    if (added) rows.push_back(RowToBuild{s.row_id, {}});
    rows[at->second].slots.push_back(&s);
  }
  // Slots of the same order and id stay in the order they were read, as
  // the query's sort on the list's order leaves them. A laid row mostly
  // comes in that order already.
  const auto before = [](const Slot* a, const Slot* b) {
    return std::tie(a->sort_order, a->id) < std::tie(b->sort_order, b->id);
  };
  for (RowToBuild& r : rows) {
    if (!std::is_sorted(r.slots.begin(), r.slots.end(), before)) {
      std::stable_sort(r.slots.begin(), r.slots.end(), before);
    }
  }
  std::sort(rows.begin(), rows.end(), [](const RowToBuild& a, const RowToBuild& b) { return a.row_id < b.row_id; });
  return rows;
}

// The rows of a read of kShownSlots, which lists them in order already.
std::vector<RowToBuild> rows_as_read(std::vector<Slot>& shown) {
  std::vector<RowToBuild> rows;
  for (Slot& s : shown) {
    if (rows.empty() || rows.back().row_id != s.row_id) rows.push_back(RowToBuild{s.row_id, {}});
    rows.back().slots.push_back(&s);
  }
  return rows;
}

void note_restless(std::set<std::string, std::less<>>& restless, const std::string& group, bool is_restless) {
  if (is_restless) {
    restless.insert(group);
  } else {
    restless.erase(group);
  }
}

}  // namespace

void KeptTimeline::note_changes(Connection& conn) {
  if (!log_ready_) return;
  KeptChanges fresh;
  if (!drain_change_log(conn, fresh).ok()) {
    drop();
    log_ready_ = false;
    return;
  }
  // Staged rows stand for the file only while nothing is written after them.
  if (staged_ && (!fresh.rows.empty() || !fresh.groups.empty() || fresh.comments)) staged_.reset();
  // A group written since it was read is read again.
  for (const std::string& group : fresh.groups) {
    group_reads_.erase(group);
    held_still_.erase(group);
  }
  pending_.rows.merge(fresh.rows);
  pending_.groups.merge(fresh.groups);
  pending_.people = pending_.people || fresh.people;
  pending_.teams = pending_.teams || fresh.teams;
  pending_.person_rows = pending_.person_rows || fresh.person_rows;
  pending_.comments = pending_.comments || fresh.comments;
}

void KeptTimeline::take_written_group(Connection& conn, const std::string& group, std::vector<Slot> stored,
                                      std::optional<HeldStill> held) {
  // The log is drained first: what it holds was written before the group
  // was handed in, and would make it be read again.
  note_changes(conn);
  if (!log_ready_ || cold_ || row_id_takes_null_) return;
  // The group of a row also holds the rowless slots of a person of the
  // row's id: such a group is read whole.
  auto rowless = conn.query_optional(kRowlessOfGroup, [](const Statement&) -> Result<bool> { return true; }, group);
  if (!rowless.ok() || rowless->has_value()) return;
  group_reads_.insert_or_assign(group, std::move(stored));
  if (held) {
    held_still_.insert_or_assign(group, std::move(*held));
  } else {
    held_still_.erase(group);
  }
}

std::vector<Slot> KeptTimeline::lay_out_group(const std::string& group, const TeamCalendar& cal, OpenHoles& holes,
                                              const std::vector<Slot>& stored) {
  const auto found = held_still_.find(group);
  if (found != held_still_.end()) {
    HeldStill held = std::move(found->second);
    held_still_.erase(found);
    // schedule_in_order lays the slots out in stored order, (sortOrder, id);
    // when that list is exactly the write's row, its pass gives the row back.
    const bool same_inputs = held.calendar && (held.calendar.get() == &cal || *held.calendar == cal) &&
                             held.holes == holes.ids() && held.laid.size() == stored.size();
    if (same_inputs) {
      std::vector<const Slot*> ordered;
      ordered.reserve(stored.size());
      for (const Slot& s : stored) ordered.push_back(&s);
      std::stable_sort(ordered.begin(), ordered.end(), [](const Slot* a, const Slot* b) {
        return std::pair(a->sort_order, std::string_view(a->id)) < std::pair(b->sort_order, std::string_view(b->id));
      });
      const auto same = [](const Slot* a, const Slot& b) { return *a == b; };
      if (std::equal(ordered.begin(), ordered.end(), held.laid.begin(), held.laid.end(), same)) {
        return std::move(held.laid);
      }
    }
  }
  return schedule_in_order(cal, holes, stored);
}

void KeptTimeline::drop() {
  cold_ = true;
  staged_.reset();
  laid_stands_for_staged_ = false;
  start_laid_.reset();
  start_calendar_.reset();
  all_rows_dirty_ = true;
  all_groups_unsettled_ = true;
  comments_dirty_ = true;
  pending_ = KeptChanges{};
  group_reads_.clear();
  held_still_.clear();
  restless_.clear();
  restless_unknown_ = true;
  people_.reset();
  teams_.reset();
  person_rows_.reset();
  comments_.drop();
  rows_.clear();
  holes_seen_.clear();
  holes_.clear();
  calendar_.reset();
  layout_calendar_.reset();
  published_.reset();
  publish_needed_ = true;
}

Status KeptTimeline::check_file(Connection& conn) {
  TRY_ASSIGN(const FileVersions now, read_file_versions(conn));
  if (now != versions_) {
    drop();
    log_ready_ = false;
  }
  if (!log_ready_) {
    TRY_ASSIGN(const bool installed, change_log_installed(conn));
    if (!installed) TRY(install_change_log(conn));
    // What the log holds from before is of no use to a cold state.
    KeptChanges stale;
    TRY(drain_change_log(conn, stale));
    TRY_ASSIGN(versions_, read_file_versions(conn));
    TRY_ASSIGN(row_id_takes_null_, column_takes_null(conn, "slots", "row_id"));
    log_ready_ = true;
    drop();
  }
  note_changes(conn);
  if (!log_ready_) return make_error("the change log could not be read");
  return {};
}

Status KeptTimeline::refresh_people_and_calendar(Connection& conn) {
  // The people are listed by their departments' order, so a change of the
  // departments reads them again too.
  if (cold_ || pending_.people || pending_.teams) {
    TRY_ASSIGN(std::vector<Assignee> people, read_snapshot_people(conn));
    people_ = std::make_shared<const std::vector<Assignee>>(std::move(people));
    pending_.people = false;
    publish_needed_ = true;
  }
  // The calendar the connection derives from the stored settings and
  // people, as a fresh load would work by.
  std::shared_ptr<const TeamCalendar> now = conn.shared_calendar();
  if (!calendar_ || !(*calendar_ == *now)) all_rows_dirty_ = true;
  // A calendar equal to the one the layouts were checked by leaves those
  // layouts settled, as a re-lay would find them; otherwise the read after
  // it would queue for the lay-out step only to find nothing to do.
  if (layout_calendar_ && layout_calendar_ != now && *layout_calendar_ == *now) layout_calendar_ = now;
  calendar_ = std::move(now);
  return {};
}

void KeptTimeline::put_row(const std::string& row_id, const std::vector<Slot*>& stored) {
  keep_built_row(row_id, build_kept_row(*calendar_, cut_ms_, comments_, stored));
}

void KeptTimeline::keep_built_row(std::string_view row_id, BuiltRow built) {
  for (const Slot* s : built.commented) comments_.saw_slot(*s);
  rows_.insert_or_assign(std::string(row_id), std::move(built.row));
  publish_needed_ = true;
}

Status KeptTimeline::rebuild_rows(Connection& conn, std::optional<std::vector<Slot>>& laid) {
  const std::string cut = stored_time_text(cut_ms_);
  const bool full = cold_ || all_rows_dirty_ || pending_.rows.size() > kRowReadsBeforeFullRead;
  if (full) {
    // Every row is written again: the last answer's rows go now, not once
    // the new ones stand beside them (a reply being sent keeps its own).
    rows_.clear();
    published_.reset();
    std::vector<Slot> slots;
    std::vector<RowToBuild> rows;
    if (staged_ && *staged_->calendar() == *calendar_ && staged_->cut_ms() == cut_ms_) {
      // Built as the change stored them, by this calendar and cut, from
      // what the file still holds: the rows a read of every row builds.
      publish_needed_ = true;
      comments_.rebuilding_all_rows();
      for (auto& [row_id, staged] : staged_->rows()) {
        BuiltRow built{std::move(staged.row), {}};
        built.commented.reserve(staged.commented.size());
        for (const Slot& s : staged.commented) built.commented.push_back(&s);
        keep_built_row(row_id, std::move(built));
      }
      staged_.reset();
      laid.reset();
      pending_.rows.clear();
      all_rows_dirty_ = false;
      return {};
    }
    staged_.reset();
    if (laid) {
      slots = std::move(*laid);
      rows = shown_rows_of(slots, cut_ms_);
    } else {
      TRY_ASSIGN(Statement stmt, conn.prepare_cached(kShownSlots));
      TRY(stmt.bind_all(cut));
      TRY_ASSIGN(slots, collect_slots(stmt));
      rows = rows_as_read(slots);
    }
    publish_needed_ = true;
    comments_.rebuilding_all_rows();
    // Each row's slots are freed as soon as it is kept, while the rows
    // after it are still being built.
    build_kept_rows(*calendar_, cut_ms_, comments_, rows, text_threads_, [this](const RowToBuild& row, BuiltRow built) {
      keep_built_row(row.row_id, std::move(built));
      for (Slot* s : row.slots) *s = Slot();
    });
  } else if (!pending_.rows.empty()) {
    comments_.rebuilding_rows(pending_.rows);
    // A touched row whose lay-out is checked next is read once, whole,
    // for both.
    const bool layouts_checked_next = touched_layouts_checked();
    for (const std::string& row_id : pending_.rows) {
      std::vector<Slot> slots;
      // The row's shown slots, in `slots` or in the kept read of its group.
      std::vector<const Slot*> row;
      if (layouts_checked_next && !row_id.empty() && pending_.groups.contains(row_id)) {
        TRY_ASSIGN(RelaidGroup relaid, read_group(conn, row_id, row_id_takes_null_));
        const auto kept = group_reads_.insert_or_assign(row_id, std::move(relaid.stored)).first;
        row = shown_of_row(kept->second, row_id, cut_ms_);
      } else if (const auto read = group_reads_.find(row_id); !row_id.empty() && read != group_reads_.end()) {
        // Read whole by the lay-out step just before, and left as stored.
        row = shown_of_row(read->second, row_id, cut_ms_);
      } else {
        TRY_ASSIGN(Statement stmt, conn.prepare_cached(kShownSlotsOfRow));
        TRY(stmt.bind_all(row_id, cut));
        TRY_ASSIGN(slots, collect_slots(stmt));
        row.reserve(slots.size());
        for (const Slot& s : slots) row.push_back(&s);
      }
      if (row.empty()) {
        if (rows_.erase(row_id) > 0) publish_needed_ = true;
        continue;
      }
      // The slots are labelled where they lie; a kept read of a group stays
      // as stored, so its shown slots are copied first.
      if (slots.empty()) {
        slots.reserve(row.size());
        for (const Slot* s : row) slots.push_back(*s);
      }
      std::vector<Slot*> in_place;
      in_place.reserve(slots.size());
      for (Slot& s : slots) in_place.push_back(&s);
      put_row(row_id, in_place);
    }
  }
  laid.reset();
  pending_.rows.clear();
  all_rows_dirty_ = false;
  return {};
}

Status KeptTimeline::prune_holes(Connection& conn) {
  std::vector<std::pair<std::string, std::string>> was = std::move(holes_);
  holes_.clear();
  OpenHoles& open = conn.open_holes();
  if (open.empty()) {
    if (!was.empty()) publish_needed_ = true;
    return {};
  }
  // The rows of the holes' pieces, as a load groups the shown slots: a hole
  // holds only by the slots of its own row.
  const std::string cut = stored_time_text(cut_ms_);
  std::unordered_map<std::string, std::string> person_of;
  std::set<std::string> rows_read;
  std::vector<Slot> shown;
  for (const std::string& id : open.ids()) {
    TRY_ASSIGN(const std::optional<SlotPlace> place, place_of(conn, id));
    if (!place) continue;
    person_of.emplace(id, place->person_id);
    if (!rows_read.insert(place->row_id).second) continue;
    TRY_ASSIGN(Statement stmt, conn.prepare_cached(place->row_id.empty() ? kShownRowlessSlots : kShownSlotsOfRow));
    TRY(stmt.bind_all(place->row_id, cut));
    TRY_ASSIGN(std::vector<Slot> row, collect_slots(stmt));
    std::move(row.begin(), row.end(), std::back_inserter(shown));
  }
  open = holes_still_open(*calendar_, open, label_day_parts(*calendar_, std::move(shown)));
  for (const std::string& id : open.ids()) {
    const auto found = person_of.find(id);
    holes_.emplace_back(id, found == person_of.end() ? std::string() : found->second);
  }
  if (holes_ != was) publish_needed_ = true;
  return {};
}

bool KeptTimeline::touched_layouts_checked() const {
  return !pending_.groups.empty() && pending_.groups.size() <= kRowReadsBeforeFullRead && !cold_ && log_ready_ &&
         !all_groups_unsettled_;
}

Status KeptTimeline::settle_touched_layouts(Connection& conn) {
  if (!touched_layouts_checked()) return {};
  const std::shared_ptr<const TeamCalendar> cal = conn.shared_calendar();
  if (!layout_calendar_ || !(*layout_calendar_ == *cal)) return {};
  const OpenHoles& holes = conn.open_holes();
  std::vector<std::pair<std::string, bool>> quiet;
  for (const std::string& group : pending_.groups) {
    RelaidGroup relaid;
    if (const auto read = group_reads_.find(group); read != group_reads_.end()) {
      relaid.stored = std::move(read->second);
    } else {
      TRY_ASSIGN(relaid, read_group(conn, group, row_id_takes_null_));
    }
    // The pass runs on a copy of the open holes. A row the pass would move,
    // or one where it would open or close a hole, is left to get_timeline:
    // only it stores a row, and only it changes the connection's holes.
    OpenHoles tried = holes;
    relaid.laid = lay_out_group(group, *cal, tried, relaid.stored);
    TRY(name_pieces_apart(conn, relaid.laid));
    if (!same_layout(relaid.stored, relaid.laid) || tried.ids() != holes.ids()) return {};
    quiet.emplace_back(group, relay_leaves_stored(*cal, relaid));
  }
  for (const auto& [group, leaves_stored] : quiet) note_restless(restless_, group, !leaves_stored);
  pending_.groups.clear();
  layout_calendar_ = cal;
  return {};
}

Status KeptTimeline::sync(Connection& conn, const Clocks& clocks, std::optional<std::vector<Slot>>& laid) {
  TRY(check_file(conn));
  TRY(refresh_people_and_calendar(conn));
  const ZonedMs cut_ms = history_cut_ms(clocks.zoned_now(conn.calendar()));
  if (cut_ms != cut_ms_) {
    cut_ms_ = cut_ms;
    all_rows_dirty_ = true;
  }
  if (cold_ || pending_.teams) {
    TRY_ASSIGN(std::vector<Team> teams, read_snapshot_teams(conn));
    teams_ = std::make_shared<const std::vector<Team>>(std::move(teams));
    pending_.teams = false;
    publish_needed_ = true;
  }
  if (cold_ || pending_.person_rows) {
    TRY_ASSIGN(std::vector<PersonRow> rows, read_snapshot_person_rows(conn));
    person_rows_ = std::make_shared<const std::vector<PersonRow>>(std::move(rows));
    pending_.person_rows = false;
    publish_needed_ = true;
  }
  // The comments before the rows: the rows built now tell which of the
  // commented slots they show.
  if (cold_ || comments_dirty_ || pending_.comments) {
    // Staged rows asked the comments as they were.
    staged_.reset();
    TRY(comments_.read_all(conn));
    pending_.comments = false;
  }
  TRY(rebuild_rows(conn, laid));
  TRY(comments_.settle(conn, stored_time_text(cut_ms_)));
  if (comments_.take_changed()) publish_needed_ = true;
  comments_dirty_ = false;
  std::string empty_version = row_version(cut_ms_, {});
  if (empty_version != empty_row_version_) {
    empty_row_version_ = std::move(empty_version);
    publish_needed_ = true;
  }
  cold_ = false;
  return prune_holes(conn);
}

void KeptTimeline::publish() {
  if (published_ && !publish_needed_) return;
  KeptAnswer::Pieces pieces{people_,           teams_, person_rows_, comments_.shown(), rows_, holes_,
                            empty_row_version_, ++published_count_};
  published_ = std::make_shared<const KeptAnswer>(std::move(pieces));
  history_->keep(*published_);
  publish_needed_ = false;
}

Result<PrewrittenJson> KeptTimeline::answer(Connection& conn, SnapshotViewer viewer, const Clocks& clocks,
                                            std::optional<std::vector<Slot>> laid) {
  // The laid slots handed in with staged rows are none: the staged rows
  // stand for them, or the rows are read.
  if (laid_stands_for_staged_) laid.reset();
  laid_stands_for_staged_ = false;
  Status synced = sync(conn, clocks, laid);
  staged_.reset();
  if (synced.ok()) synced = settle_touched_layouts(conn);
  group_reads_.clear();
  held_still_.clear();
  if (!synced.ok()) {
    drop();
    return std::move(synced).error();
  }
  TRY_ASSIGN(std::string anchor_start, read_anchor_start(conn));
  TRY_ASSIGN(std::string updated_at, read_updated_at(conn, clocks.utc));
  publish();
  return write_later(published_, viewer, std::move(anchor_start), std::move(updated_at), history_);
}

Result<bool> KeptTimeline::relayout_pending_groups(Connection& conn, const TeamCalendar& cal, const Clocks& clocks) {
  // The pass is tried on a copy of the holes: a full re-lay after a row
  // that moved must start from the holes as they are.
  OpenHoles tried = conn.open_holes();
  std::vector<RelaidGroup> groups;
  std::vector<std::pair<std::string, bool>> quiet;
  bool moved = false;
  for (const std::string& group : pending_.groups) {
    RelaidGroup relaid;
    if (const auto read = group_reads_.find(group); read != group_reads_.end()) {
      relaid.stored = std::move(read->second);
      group_reads_.erase(read);
    } else {
      TRY_ASSIGN(relaid, read_group(conn, group, row_id_takes_null_));
    }
    relaid.laid = lay_out_group(group, cal, tried, relaid.stored);
    TRY(name_pieces_apart(conn, relaid.laid));
    if (!same_layout(relaid.stored, relaid.laid)) moved = true;
    quiet.emplace_back(group, relay_leaves_stored(cal, relaid));
    groups.push_back(std::move(relaid));
  }
  if (!moved) {
    // Holes the pass closed without moving a slot are closed as a full
    // re-lay would close them.
    conn.open_holes() = std::move(tried);
    for (const auto& [group, leaves_stored] : quiet) note_restless(restless_, group, !leaves_stored);
    // The answer that follows builds these rows from the same reads.
    for (std::size_t i = 0; i < groups.size(); ++i) group_reads_.insert_or_assign(quiet[i].first, std::move(groups[i].stored));
    return true;
  }
  // Once a row moves, a full re-lay stores every row as laid out (their
  // Offline parts labelled, whatever else the pass set), not only the moved
  // ones. Storing only these groups does the same when every other group is
  // known to be left as it is stored, the restless ones laid out with them.
  if (restless_unknown_) return false;
  for (const std::string& group : restless_) {
    if (pending_.groups.contains(group)) continue;
    if (groups.size() >= kRowReadsBeforeFullRead) return false;
    TRY_ASSIGN(RelaidGroup relaid, read_group(conn, group, row_id_takes_null_));
    relaid.laid = schedule_in_order(cal, tried, relaid.stored);
    TRY(name_pieces_apart(conn, relaid.laid));
    groups.push_back(std::move(relaid));
  }
  TRY(store_relaid_groups(conn, std::move(groups), clocks.utc));
  conn.open_holes() = std::move(tried);
  // Each of them is now stored as laid out, or comes back through the
  // change log to be looked at again.
  restless_.clear();
  return true;
}

Result<std::optional<std::vector<Slot>>> KeptTimeline::relayout_unsettled(Connection& conn, const Clocks& clocks) {
  // The pass does not always leave its own result as it is: a task it
  // joined and cut again may come out with other piece ids, or orders, the
  // second time. The rows are laid out again until the pass leaves them as
  // stored, so that the read after this one finds nothing to store.
  for (int round = 1;; ++round) {
    TRY_ASSIGN(std::optional<std::vector<Slot>> unchanged, relayout_unsettled_once(conn, clocks));
    note_changes(conn);
    if (unchanged || pending_.groups.empty() || round == kRelayRounds) return unchanged;
  }
}

Result<std::optional<std::vector<Slot>>> KeptTimeline::relayout_unsettled_once(Connection& conn,
                                                                              const Clocks& clocks) {
  TRY(check_file(conn));
  // The rows are laid by the calendar in force, as a full re-lay would.
  const std::shared_ptr<const TeamCalendar> cal = conn.shared_calendar();
  if (!layout_calendar_ || !(*layout_calendar_ == *cal)) all_groups_unsettled_ = true;
  // The open holes are an input of their pieces' rows: the pass keeps a
  // hole open, or closes it, only in the row of its own piece.
  const std::vector<std::string>& holes = conn.open_holes().ids();
  if (holes != holes_seen_ && !all_groups_unsettled_) {
    std::vector<std::string> changed;
    std::set_symmetric_difference(holes.begin(), holes.end(), holes_seen_.begin(), holes_seen_.end(),
                                  std::back_inserter(changed));
    for (const std::string& id : changed) {
      TRY_ASSIGN(const std::optional<SlotPlace> place, place_of(conn, id));
      if (place) pending_.groups.insert(place->row_id.empty() ? place->person_id : place->row_id);
    }
  }

  std::optional<std::vector<Slot>> unchanged;
  bool full = cold_ || all_groups_unsettled_ || pending_.groups.size() > kRowReadsBeforeFullRead;
  if (!full && !pending_.groups.empty()) {
    TRY_ASSIGN(const bool relaid, relayout_pending_groups(conn, *cal, clocks));
    full = !relaid;
  }
  // Past a few groups one read of every slot beats a read per group.
  if (full) {
    TRY_ASSIGN(unchanged, relayout_and_save_keeping_read(conn, clocks.utc));
    // A re-lay that moved a row stored every row that its save would
    // change; one that moved nothing did not look.
    restless_.clear();
    restless_unknown_ = unchanged.has_value();
  }
  // Rows just stored come back through the change log: the next re-lay
  // looks at them again, as a full one would.
  pending_.groups.clear();
  all_groups_unsettled_ = false;
  layout_calendar_ = cal;
  holes_seen_ = conn.open_holes().ids();
  return unchanged;
}

std::unique_ptr<StagedRows> KeptTimeline::stage_rows(Connection& conn, const Clocks& clocks) {
  if (cold_ || !log_ready_) return nullptr;
  std::shared_ptr<const TeamCalendar> cal = conn.shared_calendar();
  const ZonedMs cut = history_cut_ms(clocks.zoned_now(*cal));
  if (!calendar_ || !(*calendar_ == *cal) || cut != cut_ms_) {
    // Every row is built again after the change: should it roll back, the
    // rows are read again.
    rows_.clear();
    published_.reset();
    all_rows_dirty_ = true;
    publish_needed_ = true;
  }
  return std::make_unique<StagedRows>(std::move(cal), cut, comments_, text_threads_);
}

Result<bool> KeptTimeline::keep_staged_rows(Connection& conn, std::unique_ptr<StagedRows> rows) {
  staged_.reset();
  laid_stands_for_staged_ = false;
  if (!rows || cold_ || !log_ready_ || conn.in_transaction()) return false;
  // The change's own writes are noted first: only a write after them makes
  // the staged rows stale.
  TRY(check_file(conn));
  if (cold_) return false;
  staged_ = std::move(rows);
  laid_stands_for_staged_ = true;
  return true;
}

Result<bool> KeptTimeline::take_laid_out(Connection& conn) {
  if (cold_) return false;
  TRY(check_file(conn));
  if (cold_) return false;
  // As relayout_unsettled_once after a full re-lay that moved nothing.
  restless_.clear();
  restless_unknown_ = true;
  pending_.groups.clear();
  all_groups_unsettled_ = false;
  layout_calendar_ = conn.shared_calendar();
  holes_seen_ = conn.open_holes().ids();
  return true;
}

Status KeptTimeline::keep_start_lay_out(Connection& conn, std::vector<Slot> stored) {
  TRY(check_file(conn));
  // A state that was brought up to date lays out its own way.
  if (!cold_) return {};
  // What the log holds from before is of no use to a cold state; from here
  // on it tells of any write after the start's.
  pending_ = KeptChanges{};
  start_laid_ = std::move(stored);
  start_calendar_ = conn.shared_calendar();
  return {};
}

Result<std::optional<std::vector<Slot>>> KeptTimeline::take_start_lay_out(Connection& conn) {
  using Laid = std::optional<std::vector<Slot>>;
  if (!start_laid_) return Laid();
  Laid stored = std::move(start_laid_);
  const std::shared_ptr<const TeamCalendar> cal = std::move(start_calendar_);
  start_laid_.reset();
  TRY_ASSIGN(const FileVersions now, read_file_versions(conn));
  if (now != versions_) return Laid();
  TRY(check_file(conn));
  if (!cold_ || !pending_.empty() || !conn.open_holes().empty() || !cal || !(*conn.shared_calendar() == *cal)) {
    return Laid();
  }
  // As relayout_unsettled_once after a full re-lay that moved nothing.
  restless_.clear();
  restless_unknown_ = true;
  all_groups_unsettled_ = false;
  layout_calendar_ = conn.shared_calendar();
  holes_seen_ = conn.open_holes().ids();
  return stored;
}

bool KeptTimeline::settled(const FileVersions& versions, ZonedMs cut_ms, const TeamCalendar* cal,
                           const OpenHoles& holes, bool layout_needed) const {
  if (cold_ || !log_ready_ || versions != versions_ || !pending_.empty()) return false;
  if (all_rows_dirty_ || comments_dirty_ || cut_ms != cut_ms_ || cal != calendar_.get()) return false;
  if (!published_ || publish_needed_) return false;
  // Every answer checks the open holes again against their rows, and may
  // close some. The check reads only the rows, the calendar and the day, so
  // with none of them changed it finds the last answer's holes open again:
  // a set that is still exactly those holes is answered as it was. Any
  // other set is left to a call that may change it.
  if (holes.ids().size() != holes_.size()) return false;
  for (std::size_t i = 0; i < holes_.size(); ++i) {
    if (holes.ids()[i] != holes_[i].first) return false;
  }
  if (layout_needed && (all_groups_unsettled_ || layout_calendar_.get() != cal || holes.ids() != holes_seen_)) {
    return false;
  }
  return true;
}

}  // namespace tidemarrow::db
