#pragma once
// Small fixed queries that other operations collect: each reads its columns
// by position. Under Stop the first row that cannot be read (or a failure
// while fetching) is the error; under Skip such a row is dropped (see
// row_collect.hh). Which policy each one follows is part of its contract.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"

namespace tidemarrow::db {

struct SlotAndPersonGid {
  std::string slot_id;
  std::string person_asana_gid;
  bool operator==(const SlotAndPersonGid&) const = default;
};

struct PersonLead {
  std::string person_id;
  std::string lead_id;
  bool operator==(const PersonLead&) const = default;
};

struct RowOfPerson {
  std::string row_id;
  std::string person_id;
  bool operator==(const RowOfPerson&) const = default;
};

struct SlotText {
  std::string slot_id;
  std::string text;
  bool operator==(const SlotText&) const = default;
};

struct RowAndName {
  std::string row_id;
  std::string person_name;
  bool operator==(const RowAndName&) const = default;
};

struct BlockedBreakSlot {
  std::string id;
  std::string row_id;
  std::string start_at;
  std::int64_t duration_ms = 0;
  bool operator==(const BlockedBreakSlot&) const = default;
};

// Stop. The open (pending, return, started) slots linked to an Asana task,
// each with its person's Asana gid.
Result<std::vector<SlotAndPersonGid>> open_slots_of_asana_task(Connection& conn, std::string_view task_gid);

// Stop. Every person with the lead they report to; a NULL lead reads as "".
Result<std::vector<PersonLead>> person_leads(Connection& conn);

// Stop. The ids of the members of one department.
Result<std::vector<std::string>> department_member_ids(Connection& conn, std::string_view team_id);

// Stop. Asana task gid -> its change stamp at the last import, for every
// linked slot that has one; a later row of the same gid wins.
Result<std::map<std::string, std::string>> asana_change_stamps(Connection& conn);

// Skip. The distinct rows that hold Offline slots, with their person; only
// that person's rows when `person_id` is given.
Result<std::vector<RowOfPerson>> offline_rows(Connection& conn, std::optional<std::string_view> person_id);

// Skip. The keys that begin with exactly `prefix` and whose rest is a whole
// decimal number (optional sign, digits, signed 64-bit) at or above `bound`.
Result<std::vector<std::string>> meta_keys_at_or_above(Connection& conn, std::string_view prefix, std::int64_t bound);

// Skip. The blocked "Delta" and "Break" slots without an Offline kind, by
// start text then sort order.
Result<std::vector<BlockedBreakSlot>> unkinded_break_slots(Connection& conn);

// Skip. The slots of a row waiting for their Asana task: id and Asana gid.
Result<std::vector<SlotText>> waiting_slots_of_row(Connection& conn, std::string_view row_id);

// Skip. The done slots of a row: id and Asana change stamp.
Result<std::vector<SlotText>> done_slots_of_row(Connection& conn, std::string_view row_id);

// Skip. Every row with its person's name.
Result<std::vector<RowAndName>> rows_with_person_names(Connection& conn);

// Skip. Every person's first row (the lowest sort order).
Result<std::vector<RowOfPerson>> first_rows(Connection& conn);

// Skip. The blocked "Flex-Break", "Delta" and "Break" slots: id and start text.
Result<std::vector<SlotText>> blocked_break_slot_starts(Connection& conn);

}  // namespace tidemarrow::db
