#include "timeline/db/offline_check_memo.hh"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {
namespace {

constexpr std::int64_t kFrom = 1'772'668'800'000;

struct Inputs {
  std::shared_ptr<const TeamCalendar> cal = TeamCalendar::defaults();
  std::vector<Slot> slots;
  std::int64_t from = kFrom;
  OfflineTemplate windows{{0, 39'600'000}, {50'400'000, 3'600'000}, {72'000'000, 14'400'000}};

  std::string fingerprint() const { return offline_relay_fingerprint(*cal, slots, from, windows); }
};

Inputs base_inputs() {
  Inputs in;
  for (const char* id : {"a", "b"}) {
    Slot s;
    s.id = id;
    s.assignee_id = "P";
    s.row_id = "row-P";
    s.status = SlotStatus::Blocked;
    s.title = "Offline";
    s.delta = "morning";
    s.duration_ms = 3'600'000;
    s.start_at = "2026-03-05T00:00:00.000Z";
    s.end_at = "2026-03-05T01:00:00.000Z";
    in.slots.push_back(s);
  }
  in.slots[1].id = "b";
  in.slots[1].sort_order = 1;
  return in;
}

std::shared_ptr<const TeamCalendar> changed(const std::function<void(TeamCalendar::Builder&)>& change) {
  TeamCalendar::Builder b(*TeamCalendar::defaults());
  change(b);
  return b.build();
}

TEST(OfflineCheckMemo, SameInputsGiveTheSameFingerprint) {
  EXPECT_EQ(base_inputs().fingerprint(), base_inputs().fingerprint());
  EXPECT_EQ(base_inputs().fingerprint().size(), 64u);
}

// Each input the re-lay reads, changed on its own, gives a fingerprint of
// its own: a start never passes over a row whose re-lay could come out
// otherwise.
TEST(OfflineCheckMemo, EveryInputOfTheReLayChangesTheFingerprint) {
  const std::map<std::string, std::function<void(Inputs&)>> changes{
      {"the day", [](Inputs& in) { in.from += 86'400'000; }},
      {"the template", [](Inputs& in) { in.windows[2].length_ms += 900'000; }},
      {"a window less", [](Inputs& in) { in.windows.pop_back(); }},
      {"the slots' order", [](Inputs& in) { std::swap(in.slots[0], in.slots[1]); }},
      {"a slot less", [](Inputs& in) { in.slots.pop_back(); }},
      {"a start", [](Inputs& in) { in.slots[1].start_at = "2026-03-05T00:15:00.000Z"; }},
      {"an end", [](Inputs& in) { in.slots[1].end_at = "2026-03-05T01:15:00.000Z"; }},
      {"a length", [](Inputs& in) { in.slots[1].duration_ms += 1; }},
      {"a kind", [](Inputs& in) { in.slots[1].delta = "lunch"; }},
      {"a status", [](Inputs& in) { in.slots[1].status = SlotStatus::Pending; }},
      {"a lock", [](Inputs& in) { in.slots[1].locked = true; }},
      {"a position", [](Inputs& in) { in.slots[1].sort_order = 7; }},
      {"a task link", [](Inputs& in) { in.slots[1].part_of = "a"; }},
      {"a title", [](Inputs& in) { in.slots[1].title = "Away"; }},
      {"the person", [](Inputs& in) { for (Slot& s : in.slots) s.assignee_id = "Q"; }},
      {"the app zone", [](Inputs& in) { in.cal = changed([](auto& b) { (void)b.set_app_zone("Asia/Tokyo"); }); }},
      {"the person's zone",
       [](Inputs& in) { in.cal = changed([](auto& b) { b.set_person_zone("P", "America/New_York"); }); }},
      {"the person's day starts",
       [](Inputs& in) { in.cal = changed([](auto& b) { b.set_day_anchors("P", {{kFrom, 3'600'000}}); }); }},
      {"working weekends", [](Inputs& in) { in.cal = changed([](auto& b) { b.set_work_weekends(true); }); }},
      {"skipped holidays", [](Inputs& in) { in.cal = changed([](auto& b) { b.set_skip_holidays(true); }); }},
      {"team holidays",
       [](Inputs& in) {
         in.cal = changed([](auto& b) { b.set_team_holidays(TeamHolidays{"everyone", {}, {}}); });
       }},
  };
  std::map<std::string, std::string> seen{{base_inputs().fingerprint(), "nothing"}};
  for (const auto& [what, change] : changes) {
    Inputs in = base_inputs();
    change(in);
    const auto [at, added] = seen.emplace(in.fingerprint(), what);
    EXPECT_TRUE(added) << what << " gives the fingerprint of " << at->second;
  }
}

TEST(OfflineCheckMemo, TheKeyNamesTheRow) { EXPECT_EQ(offline_checked_key("row-P"), "offline_checked:row-P"); }

}  // namespace
}  // namespace tidemarrow::db
