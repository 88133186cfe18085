/*
 * Checks that the slots save_row_as_read hands back equal what a fresh read of the row gives, or
 * that it hands back nothing. Each case rebuilds row-P with slots A and B, applies its own setup,
 * then goes through save_edited, which reads, edits, saves, commits and reads again under one
 * lock. The row row-P-2 is made once, before the cases, and supplies the slots that come from
 * outside row-P.
 */
#include "ops/slots/written_row.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/slot_queries.hh"
#include "store/sql/transaction.hh"
#include "support/slot_command_fixture.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

using namespace tidemarrow::testing;

std::vector<Slot> sorted_by_id(std::vector<Slot> slots) {
  std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.id < b.id; });
  return slots;
}

class WrittenRowTest : public SlotCommandTest {
 protected:
  struct Saved {
    // Empty when the save succeeded but handed nothing back, and also when it failed; the failure
    // is reported separately in save_edited.
    std::optional<std::vector<Slot>> handed;
    std::vector<Slot> read_after;
  };

  // Reads row-P, edits what was read, saves it over that read and reads the
  // row again.
  Saved save_edited(const std::function<void(std::vector<Slot>&)>& edit, std::string_view new_id) {
    auto held = state().lock();
    Connection& conn = held.conn();
    Saved out;
    auto tx = Transaction::begin(conn);
    EXPECT_TRUE(tx.ok());
    auto read = read_row(conn, "row-P");
    EXPECT_TRUE(read.ok());
    // Only this copy is edited; read->as_stored goes to the save untouched, as the state the edits
    // started from.
    std::vector<Slot> slots = read->slots;
    edit(slots);
    auto saved = save_row_as_read(conn, "row-P", slots, read->as_stored, new_id, clocks().utc);
    EXPECT_TRUE(saved.ok()) << saved.error_text();
    if (saved.ok()) out.handed = std::move(*saved);
    EXPECT_TRUE(commit_transaction(*tx).ok());
    // Read after the commit but under the same lock and connection, so it shows what this save
    // stored.
    auto after = slots_of_row(conn, "row-P");
    EXPECT_TRUE(after.ok());
    out.read_after = after.ok() ? std::move(*after) : std::vector<Slot>();
    return out;
  }
};

TEST_F(WrittenRowTest, WhatItHandsBackIsWhatAReadOfTheRowGivesOrNothing) {
  add_row("row-P-2", "P", 1);
  // Read before the save holds the lock.
  put([] {
    Slot e = slot_at("E", at_d(15), kHourMs);
    e.row_id = "row-P-2";
    return e;
  }());
  const Slot elsewhere = *stored("E");
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void(std::vector<Slot>&)> edit;
    // Passed to the save as the id of the slot being created. Adding slot N with "N" here expects
    // slots back; adding N with an empty id expects none.
    std::string new_id;
    bool known;
  };
  const auto move_a = [](std::vector<Slot>& slots) {
    for (Slot& s : slots) {
      if (s.id == "A") s = place_slot(s, at_d(14), s.duration_ms);
    }
  };
  const Case cases[] = {
      {"a slot moved within the row", [] {}, move_a, "", true},
      {"a new slot", [] {},
       [](std::vector<Slot>& slots) {
         Slot made = slot_at("N", at_d(16), kHourMs);
         made.row_id = "";  // the save stores it under the row all the same
         made.sort_order = 2;
         slots.push_back(made);
       },
       "N", true},
      {"a status stored in its old text", [this] { sql("UPDATE slots SET status = 'finished' WHERE id = 'B'"); },
       move_a, "", true},
      {"a slot of another row comes in", [] {},
       [&elsewhere](std::vector<Slot>& slots) {
         Slot e = elsewhere;
         e.sort_order = 2;
         slots.push_back(e);
       },
       "", false},
      {"a new slot not named as the create's", [] {},
       [](std::vector<Slot>& slots) {
         Slot made = slot_at("N", at_d(16), kHourMs);
         made.sort_order = 2;
         slots.push_back(made);
       },
       "", false},
  };
  const auto cut_piece = [](std::string_view id) {
    // The closure keeps its own string, because it runs after cut_piece has returned and a view
    // might not last that long.
    return [id = std::string(id)](std::vector<Slot>& slots) {
      Slot piece = slot_at(id, at_d(16), kHourMs);
      piece.part_of = "A";
      piece.sort_order = 2;
      slots.push_back(piece);
    };
  };
  const Case pieces[] = {
      {"a piece the lay-out cut", [] {}, cut_piece("A~16"), "", true},
      // Another row's slot holds the piece's name: the save names the
      // piece apart, and the name read back is the other row's.
      {"a piece named like another row's slot",
       [this] {
         Slot other = slot_at("A~taken", at_d(17), kHourMs);
         other.row_id = "row-P-2";
         put(other);
       },
       cut_piece("A~taken"), "", false},
  };
  std::vector<const Case*> all;
  for (const Case& c : cases) all.push_back(&c);
  for (const Case& c : pieces) all.push_back(&c);
  for (const Case* each : all) {
    const Case& c = *each;
    SCOPED_TRACE(c.name);
    // Clears row-P only, so slots a case put in row-P-2 stay for the cases after it.
    sql("DELETE FROM slots WHERE row_id = 'row-P'");
    put(slot_at("A", at_d(10), kHourMs));
    put(slot_at("B", at_d(12), kHourMs));
    // B takes position 1, which is why the slots added by the edits use 2.
    sql("UPDATE slots SET sort_order = 1 WHERE id = 'B'");
    c.before();
    const Saved saved = save_edited(c.edit, c.new_id);
    // Must stop the test on a mismatch, since handed is dereferenced next. Where nothing is
    // expected, only its absence is checked.
    ASSERT_EQ(saved.handed.has_value(), c.known);
    if (c.known) {
      // Sorted on both sides, so a difference in order alone does not fail the case.
      EXPECT_EQ(sorted_by_id(*saved.handed), sorted_by_id(saved.read_after));
    }
  }
}

}  // namespace
}  // namespace tidemarrow::db
