/*
 * Fills a database with people whose days follow a fixed pattern, so that runs of the same size on
 * the same day get the same slot times and lengths, though slot ids are fresh. Departments go in
 * first, then each person, their row and their slots, all in one transaction. The re-lay rounds
 * start only after that commit, and the slot count comes from the round that settles. Any failed
 * step ends the process through the shared check.
 */
#include "base/system_clock.hh"
#include "generated_team.hh"

#include <cstdio>
#include <cstdlib>

#include "base/uuid.hh"
#include "store/row_mapping.hh"
#include "store/save_slots.hh"
#include "store/sql/transaction.hh"
#include "timeline/math/calendar/calendar.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::bench {
namespace {

constexpr std::int64_t kMin = 60'000;
constexpr std::int64_t kHour = 3'600'000;

Slot new_slot(const std::string& person, std::int64_t start, std::int64_t length, SlotStatus status) {
  Slot s;
  s.id = new_uuid();
  s.assignee_id = person;
  // Must match the id that store_person gives the person's row.
  s.row_id = "row-" + person;
  s.status = status;
  return place_slot(s, ZonedMs(start), Duration(length));
}

void store_person(db::Connection& conn, int index, int days, const std::string& id_prefix) {
  const std::string person = id_prefix + std::to_string(index);
  must(conn.execute("INSERT INTO assignees (id, name, avatar_color, sort_order, team_id) VALUES (?1, ?2, ?3, ?4, ?5)",
                    person, "Person " + std::to_string(index), "#3366aa", index, "team-" + std::to_string(index % 5)),
       "person");
  must(conn.execute("INSERT INTO person_rows (id, assignee_id, sort_order) VALUES (?1, ?2, 0)", "row-" + person,
                    person),
       "row");
  // Any three neighbours, wrapping round, add up to at most 480 minutes, which is what 9:00 to
  // 18:00 leaves after the lunch hour. Person 0 starts with 150, 120 and 180, person 1 with 120,
  // 180 and 90.
  static constexpr std::int64_t kTaskMinutes[] = {150, 120, 180, 90, 210, 120};
  const std::int64_t today = day_start_of(zoned_ms_at_utc(conn.calendar(), system_utc_now())).ms();
  int placed = 0;
  // d counts calendar days and placed only the stored ones, so skipped days don't shorten the
  // plan.
  for (int d = 0; placed < days; ++d) {
    const std::int64_t day = today + d * kDayMs;
    if (weekday_of(day) >= 5) continue;
    const auto offline = [&](const char* kind, std::int64_t from, std::int64_t length) {
      Slot s = new_slot(person, day + from, length, SlotStatus::Blocked);
      s.title = "Offline";
      s.delta = kind;
      must(db::insert_slot(conn, s, s.row_id), "offline slot");
    };
    offline("morning", 0, 9 * kHour);
    offline("lunch", 13 * kHour, kHour);
    offline("evening", 18 * kHour, 6 * kHour);
    // Tasks are stored back to back from 9:00 without regard to lunch: 150 and 120 minutes already
    // reach 13:30. The re-lay after the commit works on these raw starts.
    std::int64_t t = day + 9 * kHour;
    for (int k = 0; k < 3; ++k) {
      const std::int64_t length = kTaskMinutes[(index + placed + k) % 6] * kMin;
      Slot s = new_slot(person, t, length, SlotStatus::Pending);
      s.title = "Task " + std::to_string(placed) + "." + std::to_string(k) + " of " + person;
      s.description = "<p>Plan and do the work of this task.</p>";
      must(db::insert_slot(conn, s, s.row_id), "task slot");
      // The first task of every tenth stored day gets a comment, nine per person over 90 days.
      if (k == 0 && placed % 10 == 0) {
        must(conn.execute("INSERT INTO comments (id, slot_id, author_id, body, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                          new_uuid(), s.id, person, "A note on the task.", "2026-01-05T09:00:00.000Z"),
             "comment");
      }
      t += length;
    }
    ++placed;
  }
}

}  // namespace

void must(const Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.error_text().c_str());
    std::abort();
  }
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tidemarrow-bench-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a buffer it may change.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern;
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::size_t store_generated_team(db::Connection& conn, int people, const std::string& id_prefix, int days) {
  {
    auto tx = db::Transaction::begin(conn);
    must(tx.ok() ? Status() : Status(tx.error()), "begin");
    for (int t = 0; t < 5; ++t) {
      must(conn.execute("INSERT INTO teams (id, name, sort_order) VALUES (?1, ?2, ?3)", "team-" + std::to_string(t),
                        "Department " + std::to_string(t), t),
           "team");
    }
    for (int p = 0; p < people; ++p) store_person(conn, p, days, id_prefix);
    must(tx->commit(), "commit");
  }
  // Lay the team out as it is stored, until a re-lay finds nothing to move.
  for (int round = 0;; ++round) {
    auto relaid = db::relayout_and_save_keeping_read(conn);
    must(relaid.ok() ? Status() : Status(relaid.error()), "relayout");
    if (relaid->has_value()) return (*relaid)->size();
    // Rounds count from 0, so the fourth one without a result aborts.
    if (round == 3) {
      std::fprintf(stderr, "the layout does not settle\n");
      std::abort();
    }
  }
}

}  // namespace tidemarrow::bench
