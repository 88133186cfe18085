#include "timeline/math/pass/scheduling_pass.hh"

#include <algorithm>
#include <string>
#include <utility>

#include "timeline/math/pass/scheduling_pass_flow.hh"
#include "timeline/math/pass/scheduling_pass_holes.hh"
#include "timeline/math/pass/scheduling_pass_rejoin.hh"
#include "timeline/math/offline/started_offline.hh"

namespace tidemarrow {

namespace {

// One pass; the holes it closed leave `holes`, so a settling pass after it
// sees them closed.
std::vector<Slot> schedule_once(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                const std::vector<std::string>& pinned_ids) {
  // Yesterday's cuts must not decide today's: join the pieces first.
  std::vector<Slot> row = rejoin_task_parts(std::move(slots), pinned_ids, holes);
  const IdSet started_inside_offline = started_inside_offline_ids(row);
  FixedPlacement fixed = place_fixed_slots(row, pinned_ids, started_inside_offline);
  std::vector<Slot> laid = flow_movable_slots(cal, std::move(row), std::move(fixed), started_inside_offline);
  HoleClosing closing = close_open_holes(cal, std::move(laid), holes);
  holes.remove(closing.closed);
  return merge_touching_pieces(std::move(closing.row));
}

// A pass that moved work can leave pieces that the next pass joins
// differently. Callers (and the next snapshot load) rely on the result being
// settled, so lay it out again, as a later load would, until it holds still.
constexpr int kMaxSettlingPasses = 4;

// Settling passes after the first, until the row holds still. `holds_still`
// (when given) tells whether the last pass gave the row back as it was and
// left the open holes exactly as it found them: a pass over the result with
// the holes as they are is then that same pass, and gives it back again.
std::vector<Slot> settle(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> laid,
                         bool* holds_still = nullptr) {
  for (int i = 0; i < kMaxSettlingPasses; ++i) {
    const std::vector<std::string> open_before = holes.ids();
    std::vector<Slot> again = schedule_once(cal, holes, laid, {});
    if (again == laid) {
      if (holds_still != nullptr) *holds_still = holes.ids() == open_before;
      break;
    }
    laid = std::move(again);
  }
  return laid;
}

}  // namespace

std::vector<Slot> schedule_rows_as_given(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                         const std::vector<const Slot*>& as_given) {
  if (slots.empty()) return {};
  std::vector<Slot> laid = schedule_once(cal, holes, std::move(slots), {});
  // A pass that changed nothing is settled already: the common case of
  // re-laying a timeline that nobody touched costs one pass.
  const auto same = [](const Slot& a, const Slot* b) { return a == *b; };
  if (std::equal(laid.begin(), laid.end(), as_given.begin(), as_given.end(), same)) return laid;
  return settle(cal, holes, std::move(laid));
}

std::vector<Slot> schedule_rows(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                                const std::vector<std::string>& pinned_ids) {
  if (slots.empty()) return {};
  if (pinned_ids.empty()) {
    const std::vector<Slot> input = slots;
    std::vector<const Slot*> given;
    given.reserve(input.size());
    for (const Slot& s : input) given.push_back(&s);
    return schedule_rows_as_given(cal, holes, std::move(slots), given);
  }
  return settle(cal, holes, schedule_once(cal, holes, std::move(slots), pinned_ids));
}

LaidRow schedule_rows_pinned(const TeamCalendar& cal, OpenHoles& holes, std::vector<Slot> slots,
                             const std::vector<std::string>& pinned_ids) {
  LaidRow out;
  if (slots.empty()) return out;
  if (pinned_ids.empty()) {
    out.slots = schedule_rows(cal, holes, std::move(slots), pinned_ids);
    return out;
  }
  std::vector<Slot> first = schedule_once(cal, holes, std::move(slots), pinned_ids);
  out.slots = settle(cal, holes, std::move(first), &out.holds_still);
  return out;
}

}  // namespace tidemarrow
