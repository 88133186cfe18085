#include "ops/startup/start_in_one_pass.hh"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ops/offline/eight_hour_check.hh"
#include "ops/offline/offline_check_memo.hh"
#include "ops/offline/offline_relayout_db.hh"
#include "ops/offline/team_relay_pass.hh"
#include "readmodel/snapshot_loading.hh"
#include "store/offline_templates.hh"
#include "store/row_owner.hh"
#include "store/row_readers.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

// What the checks at the next start look at of each row as the pass
// stored it.
struct RowAsLeft {
  StoredRowOffline offline;
  bool relay_left = false;
  // For each person the row had before the pass, whether the day-start
  // re-lay from that person's day finds the row as stored in order: worked
  // out as the pass lets the row go, so that no row's slots outlive it.
  std::unordered_map<std::string, bool> in_order_for;
  // The row's slots, kept only for a row whose people were not known
  // before the pass (one it gave its first Offline slots).
  std::optional<std::vector<Slot>> slots;
};
using RowsAsLeft = std::unordered_map<std::string, RowAsLeft>;

// Notes each row that holds Offline slots as each check, run on the row as
// it is stored now, would note it: found in order, at the row's mark read
// now. A row the pass's re-lay left as it was, and no later step changed,
// is one the day-start re-lay leaves: it runs again only on the others.
Status note_rows_in_order(Connection& conn, ZonedMs now, StartChecks& start, const RowsAsLeft& rows) {
  const TeamCalendar& cal = conn.calendar();
  TRY_ASSIGN(const std::vector<RowOfPerson> offline, offline_rows(conn, std::nullopt));
  std::unordered_map<std::string, RowCheckMemo> memos;
  // The day-start re-lay runs once for each person of a row, as the check
  // at a start does.
  for (const RowOfPerson& row : offline) {
    const auto left = rows.find(row.row_id);
    if (left == rows.end()) continue;  // not the pass's: checked as any row
    auto [memo, fresh] = memos.try_emplace(row.row_id);
    if (fresh) memo->second = start.read_memo(conn, row.row_id);
    const ZonedMs from = day_window_ms(cal, row.person_id, now).start;
    TRY_ASSIGN(const OfflineTemplate windows, delta_template_or_default(conn, row.row_id));
    if (!left->second.relay_left) {
      const auto known = left->second.in_order_for.find(row.person_id);
      const bool in_order = known != left->second.in_order_for.end()
                                ? known->second
                                : left->second.slots && !relaid_row(cal, *left->second.slots, from, windows);
      if (!in_order) continue;
    }
    start.memos(conn).remember(memo->second, StartCheck::DayStart,
                               day_start_check_inputs(start.calendar(conn), from, windows));
  }
  // The eight-hour check once for each row, by the row's first person.
  for (const auto& [row_id, memo] : memos) {
    const StoredRowOffline& stored = rows.at(row_id).offline;
    if (stored.empty) continue;
    const ZonedMs from = std::min(day_start_of(now), day_window_ms(cal, stored.person, now).start);
    TRY_ASSIGN(const std::optional<std::string> owner, owner_of_row(conn, row_id));
    if (!eight_hours_hold(cal, stored, owner, from)) continue;
    start.memos(conn).remember(memo, StartCheck::EightHours, eight_hour_check_inputs(start.calendar(conn), from, owner),
                               stored.person);
  }
  return {};
}

// Gives every text of the slots that lies outside its slot a copy of its
// own, all made while the pass's copies still stand, then lets those go.
// The pass's texts lie scattered among what it let go and what stays
// after it: freed only once the first read has written the rows, they
// would leave the heap full of holes too small to hand back. The copies
// lie together and leave together, and the holes the pass's texts leave
// now are taken by what the first read keeps.
void gather_texts(std::vector<Slot>& slots) {
  std::vector<std::string> left;
  // Most slots hold their id, their row and a title or a description
  // outside themselves.
  left.reserve(slots.size() * 4);
  // A text no longer than a string holds inside itself lies in its slot.
  const std::size_t held_inside = std::string().capacity();
  const auto renew = [&](std::string& text) {
    if (text.capacity() <= held_inside) return;
    std::string copy(text);
    left.push_back(std::move(text));
    text = std::move(copy);
  };
  for (Slot& s : slots) {
    for (std::string* text : {&s.id, &s.assignee_id, &s.row_id, &s.title, &s.description, &s.asana_gid, &s.asana_path,
                              &s.asana_due, &s.part_of, &s.delta, &s.due_prev}) {
      renew(*text);
    }
  }
}

}  // namespace

Result<bool> start_reads_most_rows(Connection& conn, ZonedMs now, StartChecks& start) {
  TRY_ASSIGN(const std::vector<RowOfPerson> offline, offline_rows(conn, std::nullopt));
  std::size_t unread = 0;
  for (const RowOfPerson& row : offline) {
    const RowCheckMemo memo = start.read_memo(conn, row.row_id);
    const ZonedMs from = day_window_ms(conn.calendar(), row.person_id, now).start;
    TRY_ASSIGN(const OfflineTemplate windows, delta_template_or_default(conn, row.row_id));
    const std::string inputs = day_start_check_inputs(start.calendar(conn), from, windows);
    if (!start.memos(conn).found_in_order(memo, StartCheck::DayStart, inputs)) ++unread;
  }
  return unread * 2 > offline.size();
}

Result<bool> start_in_one_pass(Connection& conn, ZonedMs now, ZonedMs first_rows_until, StartChecks& start) {
  TRY_ASSIGN(const bool applies, one_pass_applies(conn));
  if (!applies) return false;
  TRY_ASSIGN(const bool most, start_reads_most_rows(conn, now, start));
  if (!most) return false;

  TeamRelayPlan plan;
  plan.now = now;
  plan.offline_steps = true;
  plan.first_rows = TeamRelayPlan::FirstRows::BeforeRelay;
  plan.first_rows_until = first_rows_until;
  plan.skip_holidays = conn.calendar().skip_holidays();
  // Only a kept timeline takes the lay-out; without one, the first read
  // lays the rows out as it always does.
  plan.lay_out_rows = conn.kept() != nullptr;

  TRY_ASSIGN(const std::vector<RowOfPerson> offline, offline_rows(conn, std::nullopt));
  std::unordered_map<std::string, std::vector<std::string>> people_of_row;
  for (const RowOfPerson& row : offline) people_of_row[row.row_id].push_back(row.person_id);

  RowsAsLeft rows;
  plan.on_row = [&](const std::string& row_id, const std::vector<Slot>& slots, bool relay_left) {
    RowAsLeft& left = rows[row_id];
    left = RowAsLeft{};
    for (const Slot& s : slots) left.offline.add(s);
    left.relay_left = relay_left;
    if (relay_left) return;
    const auto people = people_of_row.find(row_id);
    Result<OfflineTemplate> windows = delta_template_or_default(conn, row_id);
    if (people == people_of_row.end() || !windows.ok()) {
      left.slots = slots;
      return;
    }
    for (const std::string& person : people->second) {
      const ZonedMs from = day_window_ms(conn.calendar(), person, now).start;
      left.in_order_for[person] = !relaid_row(conn.calendar(), slots, from, *windows);
    }
  };
  std::optional<std::vector<Slot>> laid;
  {
    TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
    TRY_ASSIGN(laid, relay_team_in_one_pass(conn, plan, system_utc_clock()));
    TRY(note_rows_in_order(conn, now, start, rows));
    TRY(commit_transaction(tx));
  }
  // The notes are written in a transaction of their own. Without them the
  // next start checks those rows again, as it would any row: the rows the
  // pass stored stand.
  if (const Status noted = start.memos(conn).store_remembered(conn); !noted.ok()) {
    std::cerr << "offline checks not remembered: " << noted.error_text() << '\n';
  }
  if (!laid) return true;
  // The pages the pass read and wrote are let go with its own memory: kept,
  // they would pin the pass's freed memory between them.
  (void)conn.execute_batch("PRAGMA shrink_memory");
  gather_texts(*laid);
  keep_start_lay_out(conn, std::move(*laid));
  return true;
}

}  // namespace tidemarrow::db
