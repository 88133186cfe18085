/*
 * Rewrites stored slot times for a new day model in two steps, each guarded by "day_hours" because
 * neither map may run twice over the same times. Both steps read the slots into memory before
 * their transaction begins, then update row by row from those copies. The 24-hour step goes on in
 * the same transaction to collect the days that hold Offline marks, which must follow the
 * re-timing because it reads the new starts and kinds, and then fills in missing morning and
 * evening blocks. The layout call comes only after the commit.
 */
#include "store/upgrade/day_length_migrations.hh"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/time_text.hh"
#include "base/uuid.hh"
#include "store/meta.hh"
#include "store/meta_keys.hh"
#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {

namespace {

// Serves both as the shift in map_to_24_hour_day and as the end of the morning block, so a slot
// mapped from midnight starts just where the morning Offline slot ends.
constexpr std::int64_t kNineOClockMs = 32'400'000;
constexpr std::int64_t kTwentyOneOClockMs = 75'600'000;
// What the 12-hour map takes off a full day: 24:00 becomes 16:00.
constexpr std::int64_t kEightHoursMs = 28'800'000;

// The floored remainder keeps times before 1970 in range too: -1 gives the last millisecond of a
// day, not a negative time.
std::int64_t time_of_day(std::int64_t t) { return floor_mod(t, kDayMs); }

// A stored length can be anything; an interval's end never wraps around.
std::int64_t end_of(std::int64_t start, std::int64_t length) {
  std::int64_t end = 0;
  // A sum overflows only when both parts have the same sign, so the sign of the length tells which
  // limit was passed.
  if (__builtin_add_overflow(start, length, &end)) return length > 0 ? INT64_MAX : INT64_MIN;
  return end;
}

// The stored times of one slot, read before anything changes.
struct StoredTimes {
  std::string id;
  std::string start_at;
  std::string end_at;
  // Zero or less counts as not done and is written back as 0.
  std::int64_t done_at = 0;
  // Kept as text, so that a deadline that does not parse is written back unchanged.
  std::string deadline_at;
  // This and `delta` stay empty unless the slots were read with their kind.
  std::string status;
  std::string delta;
};

// Every row that reads; a row that does not read is left untouched, while
// a failure of the query itself is the migration's error.
template <class Read>
Result<std::vector<ReadValue<Read>>> read_every_row(Connection& conn, std::string_view sql, Read read) {
  TRY_ASSIGN(Statement stmt, conn.prepare(sql));
  std::vector<ReadValue<Read>> out;
  for (;;) {
    TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) return out;
    auto item = read(static_cast<const Statement&>(stmt));
    // One column of the wrong storage class, such as a NULL, drops the whole row here, so no later
    // step sees it.
    if (item.ok()) out.push_back(std::move(item).value());
  }
}

Result<std::vector<StoredTimes>> read_stored_times(Connection& conn, bool with_kind) {
  const std::string_view sql = with_kind
                                   ? "SELECT id, start_at, end_at, done_at, deadline_at, status, delta FROM slots"
                                   : "SELECT id, start_at, end_at, done_at, deadline_at FROM slots";
  return read_every_row(conn, sql, [with_kind](const Statement& row) -> Result<StoredTimes> {
    StoredTimes slot;
    TRY_ASSIGN(slot.id, row.text(0));
    TRY_ASSIGN(slot.start_at, row.text(1));
    TRY_ASSIGN(slot.end_at, row.text(2));
    TRY_ASSIGN(slot.done_at, row.integer(3));
    TRY_ASSIGN(slot.deadline_at, row.text(4));
    if (with_kind) {
      TRY_ASSIGN(slot.status, row.text(5));
      TRY_ASSIGN(slot.delta, row.text(6));
    }
    return slot;
  });
}

Result<std::optional<std::string>> read_day_hours(Connection& conn) {
  return read_meta_value(conn, meta_key::kDayHours);
}

// --- the 24-hour model's re-timing ---------------------------------------

struct Retimed {
  std::int64_t start = 0;
  std::int64_t end = 0;
  // Empty exactly when the slot's stored delta was empty, that is, for a slot that is not Offline.
  std::string kind;
};

// Chooses one of four rules by kind and status, then applies the limits common to them. Only edges
// that should move go through the map; the outer midnight edges of morning and evening slots stay,
// so that these still reach the ends of the day.
Retimed retime_to_24_hours(const StoredTimes& slot, std::int64_t start, std::int64_t end) {
  const std::int64_t day = day_start_of(start);
  const std::int64_t next_midnight = day + kDayMs;
  Retimed out;
  // The kind comes from the stored times before the change.
  if (!slot.delta.empty()) {
    if (time_of_day(start) == 0) {
      out.kind = "morning";
    } else if (end == next_midnight) {
      out.kind = "evening";
    } else {
      out.kind = "lunch";
    }
  }
  if (out.kind == "morning") {
    out.start = start;
    // An end at or before the start is first raised to just after it, which halves to nothing and
    // gives 09:00 of the same day. An end at 08:00 gives 13:00.
    out.end = map_to_24_hour_day(std::max(end, start + 1));
  } else if (out.kind == "evening") {
    out.start = map_to_24_hour_day(start);
    out.end = next_midnight;
  } else if (slot.delta.empty() && slot.status == "blocked") {
    // Whole blocked days stay whole: edges at midnight do not move.
    out.start = time_of_day(start) == 0 ? start : map_to_24_hour_day(start);
    out.end = time_of_day(end) == 0 ? end : map_to_24_hour_day(end);
  } else {
    out.start = map_to_24_hour_day(start);
    // Halves the length instead of mapping the end, which could fall on another day: 22:00 to
    // 02:00 becomes 20:00 to 22:00, where a mapped end would be 10:00 the next morning.
    out.end = out.start + std::max((end - start) / 2, kQuantumMs);
  }
  out.end = std::max(out.end, out.start + kQuantumMs);
  // An Offline slot stays within its day: a morning slot that reached the
  // next midnight (or past it) would otherwise end at 09:00 of the day
  // after, a block of 33 hours or more.
  if (!out.kind.empty()) out.end = std::min(out.end, next_midnight);
  return out;
}

Status retime_slots_to_24_hours(Connection& conn, const std::vector<StoredTimes>& slots) {
  for (const StoredTimes& slot : slots) {
    const std::optional<std::int64_t> start = parse_iso_ms(slot.start_at);
    const std::optional<std::int64_t> end = parse_iso_ms(slot.end_at);
    if (!start || !end) continue;
    const Retimed moved = retime_to_24_hours(slot, *start, *end);
    const std::int64_t done_at = slot.done_at > 0 ? map_to_24_hour_day(slot.done_at) : 0;
    std::string deadline = slot.deadline_at;
    // A deadline at midnight stays there; mapping it would move it to 09:00.
    if (const std::optional<std::int64_t> due = parse_iso_ms(slot.deadline_at); due && time_of_day(*due) != 0) {
      deadline = format_iso_ms(map_to_24_hour_day(*due));
    }
    // Arguments bind by number, not by where they stand in the SQL: the id is ?6 and the kind ?7,
    // though ?7 appears first in the text.
    TRY(conn.execute(
        "UPDATE slots SET start_at = ?1, end_at = ?2, duration_ms = ?3, done_at = ?4, deadline_at = ?5,\n"
        "delta = CASE WHEN delta = '' THEN '' ELSE ?7 END WHERE id = ?6",
        format_iso_ms(moved.start), format_iso_ms(moved.end), moved.end - moved.start, done_at, deadline, slot.id,
        moved.kind));
  }
  return {};
}

// --- completing the daily Offline slots ------------------------------------

struct OfflineDay {
  std::string person_id;
  bool has_morning = false;
  bool has_evening = false;
};

// (row id, midnight): row ids in byte order, then days.
using OfflineDays = std::map<std::pair<std::string, std::int64_t>, OfflineDay>;

struct OfflineMark {
  std::string row_id;
  std::string person_id;
  std::string start_at;
  std::string delta;
};

// Groups the Offline slots by row and day, noting which of the two daily blocks exist. A day with
// only a "lunch" mark is entered with neither flag set and so gets both blocks, while a day with
// no Offline slot at all is not entered.
Result<OfflineDays> collect_offline_days(Connection& conn) {
  TRY_ASSIGN(const std::vector<OfflineMark> marks,
             read_every_row(conn,
                            "SELECT DISTINCT row_id, assignee_id, start_at, delta FROM slots WHERE delta != '' AND "
                            "row_id != ''",
                            [](const Statement& row) -> Result<OfflineMark> {
                              OfflineMark mark;
                              TRY_ASSIGN(mark.row_id, row.text(0));
                              TRY_ASSIGN(mark.person_id, row.text(1));
                              TRY_ASSIGN(mark.start_at, row.text(2));
                              TRY_ASSIGN(mark.delta, row.text(3));
                              return mark;
                            }));
  OfflineDays days;
  for (const OfflineMark& mark : marks) {
    const std::optional<std::int64_t> start = parse_iso_ms(mark.start_at);
    if (!start) continue;
    // The first mark read for a row's day supplies the person; later ones only add flags.
    auto [it, inserted] = days.try_emplace({mark.row_id, day_start_of(*start)}, OfflineDay{mark.person_id});
    if (mark.delta == "morning") it->second.has_morning = true;
    if (mark.delta == "evening") it->second.has_evening = true;
  }
  return days;
}

struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Spans that merely touch do not overlap: a slot starting at 09:00 leaves a block ending at 09:00
// whole.
bool overlaps(const Span& a, const Span& b) { return a.end > b.start && a.start < b.end; }

Status insert_offline_block(Connection& conn, const std::string& row_id, const OfflineDay& day, const Span& block,
                            std::string_view kind) {
  return conn.execute(
      "INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, description, duration_ms, start_at, "
      "end_at, delta)\n"
      "VALUES (?1, ?2, ?3, 0, 'blocked', 'Offline', '', ?4, ?5, ?6, ?7)",
      new_uuid(), day.person_id, row_id, block.end - block.start, format_iso_ms(block.start),
      format_iso_ms(block.end), kind);
}

// Adds the blocks a row's day lacks, each cut back to the part next to midnight that no slot
// covers. The row's slots are read once for both blocks, which cannot meet each other.
Status complete_offline_day(Connection& conn, const std::string& row_id, std::int64_t day, const OfflineDay& entry) {
  // The stored texts as they are: a start that does not read takes no room.
  TRY_ASSIGN(Statement stmt, conn.prepare("SELECT start_at, duration_ms FROM slots WHERE row_id = ?1"));
  TRY(stmt.bind_all(row_id));
  std::vector<Span> taken;
  for (;;) {
    TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) break;
    auto start_text = stmt.text_view(0);
    auto length = stmt.integer(1);
    if (!start_text.ok() || !length.ok()) continue;
    if (const std::optional<std::int64_t> start = parse_iso_ms(*start_text)) {
      taken.push_back(Span{*start, end_of(*start, *length)});
    }
  }
  if (!entry.has_morning) {
    const Span wanted{day, day + kNineOClockMs};
    Span block = wanted;
    for (const Span& span : taken) {
      // Ends the block at the earliest overlapping start: a slot from 07:00 to 10:00 leaves 00:00
      // to 07:00. Time free after that slot is not filled. A slot running over from the day before
      // makes the length zero or negative, and nothing is inserted.
      if (overlaps(span, wanted)) block.end = std::min(block.end, span.start);
    }
    if (block.end - block.start >= kQuantumMs) TRY(insert_offline_block(conn, row_id, entry, block, "morning"));
  }
  if (!entry.has_evening) {
    const Span wanted{day + kTwentyOneOClockMs, day + kDayMs};
    Span block = wanted;
    for (const Span& span : taken) {
      // The mirror case starts the block at the latest overlapping end: a slot from 20:00 to 22:00
      // leaves 22:00 to midnight, and one that runs past midnight leaves nothing.
      if (overlaps(span, wanted)) block.start = std::max(block.start, span.end);
    }
    if (block.end - block.start >= kQuantumMs) TRY(insert_offline_block(conn, row_id, entry, block, "evening"));
  }
  return {};
}

}  // namespace

std::int64_t map_to_12_hour_day(std::int64_t t) { return day_start_of(t) + floor_div(2 * time_of_day(t), 3); }

std::int64_t map_to_24_hour_day(std::int64_t t) {
  return day_start_of(t) + floor_div(time_of_day(t), 2) + kNineOClockMs;
}

Status migrate_to_12_hour_days(Connection& conn) {
  TRY_ASSIGN(const std::optional<std::string> day_hours, read_day_hours(conn));
  // A second pass would shrink the times again: 18:00 becomes 12:00, then 08:00. A file without
  // the value goes on.
  if (day_hours == "12" || day_hours == "24") return {};
  TRY_ASSIGN(const std::vector<StoredTimes> slots, read_stored_times(conn, false));
  TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
  for (const StoredTimes& slot : slots) {
    const std::optional<std::int64_t> start = parse_iso_ms(slot.start_at);
    const std::optional<std::int64_t> end = parse_iso_ms(slot.end_at);
    if (!start || !end) continue;
    const std::int64_t new_start = map_to_12_hour_day(*start);
    // An end at midnight closes the day before: 16:00 of it.
    std::int64_t new_end = time_of_day(*end) == 0 ? *end - kEightHoursMs : map_to_12_hour_day(*end);
    // Also catches a slot that starts and ends at the same midnight, whose end has just moved to
    // 16:00 of the day before, ahead of its start.
    new_end = std::max(new_end, new_start + kQuantumMs);
    const std::int64_t done_at = slot.done_at > 0 ? map_to_12_hour_day(slot.done_at) : 0;
    std::string deadline = slot.deadline_at;
    if (const std::optional<std::int64_t> due = parse_iso_ms(slot.deadline_at)) {
      // Midnight maps to itself here, so it needs no exception as it does in the 24-hour step.
      deadline = format_iso_ms(map_to_12_hour_day(*due));
    }
    TRY(conn.execute(
        "UPDATE slots SET start_at = ?1, end_at = ?2, duration_ms = ?3, done_at = ?4, deadline_at = ?5 WHERE id = ?6",
        format_iso_ms(new_start), format_iso_ms(new_end), new_end - new_start, done_at, deadline, slot.id));
  }
  TRY(conn.execute("INSERT OR REPLACE INTO meta (key, value) VALUES ('day_hours', '12')"));
  return commit_transaction(tx);
}

Status migrate_to_24_hour_days(Connection& conn, const RelayoutFn& relayout, std::ostream& err) {
  TRY_ASSIGN(const std::optional<std::string> day_hours, read_day_hours(conn));
  if (day_hours == "24") return {};
  TRY_ASSIGN(const std::vector<StoredTimes> slots, read_stored_times(conn, true));
  {
    TRY_ASSIGN(Transaction tx, Transaction::begin(conn));
    TRY(retime_slots_to_24_hours(conn, slots));
    TRY_ASSIGN(const OfflineDays days, collect_offline_days(conn));
    // Works on the collected map, so the blocks inserted here do not add days to the loop.
    for (const auto& [key, entry] : days) TRY(complete_offline_day(conn, key.first, key.second, entry));
    TRY(conn.execute("INSERT OR REPLACE INTO meta (key, value) VALUES ('day_hours', '24')"));
    TRY(commit_transaction(tx));
  }
  // The transaction is over by now, so `relayout` can begin its own. A failure undoes nothing
  // above, and since "day_hours" is already "24", a later call returns early without trying the
  // layout again.
  if (relayout) {
    if (Status laid = relayout(conn); !laid.ok()) {
      err << "layout after the 24-hour change skipped: " << laid.error_text() << '\n';
    }
  }
  return {};
}

}  // namespace tidemarrow::db
