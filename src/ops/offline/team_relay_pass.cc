#include "ops/offline/team_relay_pass.hh"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/time_text.hh"
#include "ops/offline/eight_hour_check.hh"
#include "ops/offline/flex_markers.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/offline_templates.hh"
#include "store/row_mapping.hh"
#include "store/row_owner.hh"
#include "store/row_readers.hh"
#include "store/row_store.hh"
#include "store/save_slots.hh"
#include "store/sql/row_collect.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"
#include "timeline/math/orderings/orderings_day_parts.hh"
#include "timeline/math/pass/overlap.hh"
#include "timeline/math/pass/scheduling_pass_entry.hh"

namespace tidemarrow::db {
namespace {

// The slots of a row as a save of `slots` stores them and a read of the row
// gives them back: the save's checks passed, the Offline parts labelled,
// each piece under the name the save gives it, in the row's order. A save
// writes no other field, and every slot it writes came from the row as
// read or is new, so the other fields are the ones given.
Result<std::vector<Slot>> as_saved_in_row(Connection& conn, std::string_view row_id, std::vector<Slot> slots) {
  TRY(check_slot_ends(slots));
  std::vector<Slot> listed = label_day_parts(conn.calendar(), std::move(slots));
  TRY(check_no_overlap(listed));
  for (Slot& s : listed) s.row_id = std::string(row_id);
  TRY(name_pieces_apart(conn, listed));
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Slot& a, const Slot& b) { return a.sort_order < b.sort_order; });
  return listed;
}

// Whether storing `listed` over the row as `held` gives it changes nothing
// that a save writes.
bool row_holds(const std::vector<Slot>& held, const std::vector<Slot>& listed) {
  if (held.size() != listed.size()) return false;
  std::unordered_map<std::string_view, const Slot*> by_id;
  by_id.reserve(held.size());
  for (const Slot& s : held) by_id.emplace(s.id, &s);
  return std::all_of(listed.begin(), listed.end(), [&](const Slot& s) {
    const auto found = by_id.find(s.id);
    if (found == by_id.end()) return false;
    const Slot& was = *found->second;
    return was.row_id == s.row_id && was.sort_order == s.sort_order && was.start_at == s.start_at &&
           was.end_at == s.end_at && was.duration_ms == s.duration_ms && was.assignee_id == s.assignee_id &&
           was.part_of == s.part_of && was.missed == s.missed && was.status == s.status && was.delta == s.delta;
  });
}

bool holds_plain_fields(const Slot& was, const Slot& s) {
  return was.sort_order == s.sort_order && was.status == s.status && was.title == s.title &&
         was.description == s.description && was.duration_ms == s.duration_ms && was.start_at == s.start_at &&
         was.end_at == s.end_at && was.locked == s.locked;
}

// The people whose Offline slots the row holds, in the row's order: the
// Offline re-lay runs once for each (offline_rows).
std::vector<std::string> offline_people(const std::vector<Slot>& slots) {
  std::vector<std::string> people;
  for (const Slot& s : slots) {
    if (!s.is_offline()) continue;
    if (std::find(people.begin(), people.end(), s.assignee_id) == people.end()) people.push_back(s.assignee_id);
  }
  return people;
}

bool holds_offline(const std::vector<Slot>& slots) {
  return std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.is_offline(); });
}

// One row on its way through the steps.
struct RowInPass {
  std::string row_id;
  std::vector<Slot> slots;  // as the steps so far would have stored it
  RowAsStored as_stored;    // what the file holds
  bool changed = false;
  // The Offline re-lay left the row as it was, and nothing changed it since.
  bool relay_left = false;
  // The lay-out, run with no hole open, left the row as it is and opened
  // none: a re-lay of it would find it so again.
  bool laid_as_is = false;
};

class Pass {
 public:
  Pass(Connection& conn, const TeamRelayPlan& plan) : conn_(conn), plan_(plan) {}

  Status prepare() {
    TRY_ASSIGN(const std::vector<RowOfPerson> firsts, first_rows(conn_));
    for (const RowOfPerson& r : firsts) first_row_people_.emplace(r.row_id, r.person_id);
    if (plan_.drop_stale_flex) {
      TRY_ASSIGN(std::vector<FlexMarker> markers, flex_markers(conn_));
      for (FlexMarker& m : markers) flex_by_row_[m.row_id].push_back(std::move(m));
    }
    TRY_ASSIGN(row_ids_, query_rows(conn_, "SELECT DISTINCT row_id FROM slots WHERE row_id != ''", RowPolicy::Skip,
                                    [](const Statement& row) { return row.text(0); }));
    for (const auto& [row_id, person] : first_row_people_) {
      if (std::find(row_ids_.begin(), row_ids_.end(), row_id) == row_ids_.end()) row_ids_.push_back(row_id);
    }
    if (plan_.lay_out_rows && !plan_.keep_stored) {
      // The slots handed back are gathered row by row into one list: sized
      // once for every stored slot, it is never moved as it grows, and
      // each slot is moved into it once.
      TRY_ASSIGN(const std::int64_t count,
                 conn_.query_one("SELECT count(*) FROM slots", [](const Statement& row) { return row.integer(0); }));
      stored_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    }
    return {};
  }

  Status run_rows() {
    for (const std::string& row_id : row_ids_) {
      TRY_ASSIGN(RowRead read, read_row(conn_, row_id));
      RowInPass row{row_id, std::move(read.slots), std::move(read.as_stored), false};
      TRY(through_steps(row));
    }
    return {};
  }

  // The markers of rows this pass did not hold, whose rows it left as
  // they were, and the lay-out's stores that wait for the whole team.
  Status finish(const UtcClock& clock) {
    for (const auto& [row_id, markers] : flex_by_row_) {
      for (const FlexMarker& m : markers) TRY(drop_flex_marker_if_stale(conn_, m, plan_.now));
    }
    if (plan_.lay_out_rows) TRY(lay_out_rowless());
    for (Deferred& d : deferred_) {
      if (moved_) {
        TRY(d.overlap);
        d.row.slots = std::move(d.laid);
        d.row.changed = true;
        d.row.relay_left = false;
      }
      TRY(store(d.row));
    }
    if (moved_ && !rowless_rewrite_.empty()) {
      TRY(update_slot_rows(conn_, rowless_rewrite_, clock));
      stored_any_ = true;
    }

    if (stored_any_) TRY(touch_updated_at(conn_, clock));
    return {};
  }

 private:
  struct Deferred {
    RowInPass row;
    std::vector<Slot> laid;  // labelled
    Status overlap;
  };

  Status through_steps(RowInPass& row) {
    if (plan_.move_times) move_step(row);
    if (plan_.first_rows == TeamRelayPlan::FirstRows::BeforeRelay) TRY(first_row_step(row));
    if (plan_.offline_steps) TRY(relay_step(row));
    if (plan_.drop_stale_flex) TRY(flex_step(row));
    if (plan_.first_rows == TeamRelayPlan::FirstRows::AfterFlexMarkers) TRY(first_row_step(row));
    if (plan_.offline_steps) TRY(eight_hour_step(row));
    if (plan_.lay_out_rows) return lay_out_step(std::move(row));
    return store(row);
  }

  void move_step(RowInPass& row) {
    for (Slot& s : row.slots) {
      const ZonedMs start = plan_.move_times(s.start_at);
      const ZonedMs end = start + s.duration_ms;
      if (start != s.start_at || end != s.end_at) row.changed = true;
      s.start_at = start;
      s.end_at = end;
      if (s.deadline_at && !s.deadline_at.is_date()) s.deadline_at = Deadline(plan_.move_times(s.deadline_at.at()));
    }
  }

  Status relay_step(RowInPass& row) {
    row.relay_left = true;
    for (const std::string& person : offline_people(row.slots)) {
      const ZonedMs from = day_window_ms(conn_.calendar(), person, plan_.now).start;
      TRY_ASSIGN(const OfflineTemplate windows, delta_template_or_default(conn_, row.row_id));
      std::optional<std::vector<Slot>> rebuilt = relaid_row(conn_.calendar(), row.slots, from, windows);
      if (!rebuilt) continue;
      row.relay_left = false;
      Result<std::vector<Slot>> saved = as_saved_in_row(conn_, row.row_id, std::move(*rebuilt));
      if (!saved.ok()) {
        std::cerr << "offline day-start check: row " << row.row_id << " left as it was: " << saved.error_text()
                  << '\n';
        continue;
      }
      row.slots = std::move(*saved);
      row.changed = true;
    }
    return {};
  }

  Status flex_step(const RowInPass& row) {
    const auto found = flex_by_row_.find(row.row_id);
    if (found == flex_by_row_.end()) return {};
    for (const FlexMarker& m : found->second) {
      TRY_ASSIGN(const std::optional<FlexDay> day, flex_marker_day(conn_, m, plan_.now));
      if (!day) continue;
      const bool offline = std::any_of(row.slots.begin(), row.slots.end(), [&](const Slot& s) {
        return !s.delta.empty() && s.start_at >= day->from && s.start_at < day->to;
      });
      if (!offline) TRY(delete_meta_key(conn_, m.key));
    }
    flex_by_row_.erase(found);
    return {};
  }

  Status first_row_step(RowInPass& row) {
    const auto person = first_row_people_.find(row.row_id);
    if (person == first_row_people_.end()) return {};
    TRY_ASSIGN(std::optional<FirstRowDays> days,
               first_row_days(conn_, RowOfPerson{row.row_id, person->second}, plan_.now, plan_.first_rows_until,
                              plan_.skip_holidays));
    if (!days) return {};
    const std::vector<std::string> laid_keys = days->laid_keys;
    TRY_ASSIGN(row.slots, as_saved_in_row(conn_, row.row_id,
                                          with_first_row_days(conn_.calendar(), conn_.open_holes(),
                                                              std::move(row.slots), std::move(*days))));
    row.changed = true;
    row.relay_left = false;
    for (const std::string& key : laid_keys) TRY(set_meta_flag(conn_, key));
    return {};
  }

  Status eight_hour_step(RowInPass& row) {
    if (!holds_offline(row.slots)) return {};
    TRY_ASSIGN(std::optional<std::vector<Slot>> mended,
               eight_hour_mended_row(conn_, row.row_id, row.slots, plan_.now));
    if (!mended) return {};
    TRY_ASSIGN(row.slots, as_saved_in_row(conn_, row.row_id, std::move(*mended)));
    row.changed = true;
    row.relay_left = false;
    return {};
  }

  // As relayout_and_save: every row is laid out; once any slot moved,
  // every row is stored as laid out, its Offline parts labelled.
  Status lay_out_step(RowInPass row) {
    if (row.slots.empty()) return store(row);
    const bool no_hole_before = conn_.open_holes().empty();
    std::vector<Slot> laid = schedule_in_order(conn_.calendar(), conn_.open_holes(), row.slots);
    TRY(name_pieces_apart(conn_, laid));
    const bool row_moved = !same_layout(row.slots, laid);
    std::vector<Slot> listed = label_day_parts(conn_.calendar(), std::move(laid));
    Status overlap = check_no_overlap(listed);
    if (row_moved) {
      moved_ = true;
      TRY(overlap);
    } else if (row_holds(row.slots, listed)) {
      row.laid_as_is = no_hole_before && conn_.open_holes().empty();
      return store(row);
    } else {
      deferred_.push_back(Deferred{std::move(row), std::move(listed), std::move(overlap)});
      return {};
    }
    row.slots = std::move(listed);
    row.changed = true;
    row.relay_left = false;
    return store(row);
  }

  // Whether a re-lay of the row as stored would leave it where it is, as
  // the re-lay of every row after the change would find it. Looked at only
  // while no hole is open: the re-lay may close one, and the answer's own
  // re-lay must then start from the holes as they are.
  Status confirm(const std::vector<Slot>& stored) {
    if (!confirmed_ || stored.empty()) return {};
    if (!conn_.open_holes().empty()) {
      confirmed_ = false;
      return {};
    }
    std::vector<Slot> again = schedule_in_order(conn_.calendar(), conn_.open_holes(), stored);
    TRY(name_pieces_apart(conn_, again));
    if (!same_layout(stored, again)) confirmed_ = false;
    return {};
  }

  Status store(RowInPass& row) {
    if (plan_.on_row) plan_.on_row(row.row_id, row.slots, row.relay_left);
    if (plan_.lay_out_rows && !row.laid_as_is) TRY(confirm(row.slots));
    if (row.changed) {
      TRY(store_row_content(conn_, row.row_id, row.slots, row.as_stored));
      stored_any_ = true;
      // The row as listed is then not what the file holds: the answer reads it.
      if (!carries_fields_left_stored(row.as_stored, row.slots)) confirmed_ = false;
    }
    // What the answer is built from while the rows stand confirmed.
    if (!confirmed_) {
      std::vector<Slot>().swap(stored_);
      return {};
    }
    if (plan_.keep_stored) {
      plan_.keep_stored(row.row_id, std::move(row.slots));
    } else {
      std::move(row.slots.begin(), row.slots.end(), std::back_inserter(stored_));
    }
    return {};
  }

  // The slots without a row, laid out per person: once any slot moved,
  // those whose plain fields the lay-out changes are rewritten.
  Status lay_out_rowless() {
    TRY_ASSIGN(Statement stmt, conn_.prepare("SELECT * FROM slots WHERE row_id IS NULL OR row_id = ''"));
    TRY_ASSIGN(std::vector<Slot> rowless, collect_slots(stmt));
    // Slots without a row are stored by their plain fields alone: what a
    // re-lay of them finds is left to the re-lay itself.
    if (!rowless.empty()) confirmed_ = false;
    std::map<std::string, std::vector<Slot>> by_person;
    for (Slot& s : rowless) by_person[s.assignee_id].push_back(std::move(s));
    for (auto& [person, slots] : by_person) {
      std::vector<Slot> laid = schedule_in_order(conn_.calendar(), conn_.open_holes(), slots);
      TRY(name_pieces_apart(conn_, laid));
      if (!same_layout(slots, laid)) moved_ = true;
      std::unordered_map<std::string_view, const Slot*> was;
      for (const Slot& s : slots) was.emplace(s.id, &s);
      for (Slot& s : laid) {
        const auto found = was.find(s.id);
        if (found != was.end() && !holds_plain_fields(*found->second, s)) rowless_rewrite_.push_back(s);
      }

    }
    return {};
  }

  Connection& conn_;
  const TeamRelayPlan& plan_;
  std::unordered_map<std::string, std::string> first_row_people_;
  std::unordered_map<std::string, std::vector<FlexMarker>> flex_by_row_;
  std::vector<std::string> row_ids_;
  std::vector<Deferred> deferred_;
  std::vector<Slot> rowless_rewrite_;
  bool moved_ = false;
  bool stored_any_ = false;

 public:
  // Every stored slot, when a re-lay of every row leaves them as stored.
  std::optional<std::vector<Slot>> laid_out() {
    if (!plan_.lay_out_rows || !confirmed_) return std::nullopt;
    return std::move(stored_);
  }

 private:
  bool confirmed_ = true;
  std::vector<Slot> stored_;
};

}  // namespace

Result<bool> one_pass_applies(Connection& conn) { return meta_flag_is_set(conn, meta_key::kOfflineDayStartRule1); }

Result<std::optional<std::vector<Slot>>> relay_team_in_one_pass(Connection& conn, const TeamRelayPlan& plan,
                                                                const UtcClock& clock) {
  Pass pass(conn, plan);
  TRY(pass.prepare());
  TRY(pass.run_rows());
  TRY(pass.finish(clock));
  return pass.laid_out();
}

}  // namespace tidemarrow::db
