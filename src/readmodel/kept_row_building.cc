#include "readmodel/kept_row_building.hh"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/json/write.hh"
#include "base/process_cores.hh"
#include "store/row_versions.hh"
#include "timeline/math/orderings/orderings_day_parts.hh"

namespace tidemarrow::db {

namespace {

// More threads than this gain little: the rows' texts are a small part of
// the answer, and the others still wait for the slowest row.
constexpr std::size_t kMostRowTextThreads = 4;

}  // namespace

RowTextThreads RowTextThreads::of_machine() {
  RowTextThreads t;
  t.count = std::clamp<std::size_t>(process_cores(), 1, kMostRowTextThreads);
  return t;
}

namespace {

std::vector<const Slot*> as_stored(const std::vector<Slot*>& stored) {
  return std::vector<const Slot*>(stored.begin(), stored.end());
}

// The row with its version, which names the stored content, before the
// parts are labelled: the caller's slots are labelled where they lie
// rather than copied.
BuiltRow build_versioned(const TeamCalendar& cal, const KeptComments& comments, const std::vector<Slot*>& stored,
                         std::string version) {
  BuiltRow built;
  for (Slot* s : stored) {
    if (comments.follows(s->id)) built.commented.push_back(s);
    label_day_part(cal, *s);
  }
  std::string text;
  std::vector<KeptRow::Run> runs;
  auto prints = std::make_shared<KeptRow::Prints>();
  prints->reserve(stored.size());
  for (const Slot* shown : stored) {
    const Slot& s = *shown;
    if (!text.empty()) text += ',';
    const std::size_t begin = text.size();
    write_json(text, s);
    prints->push_back(KeptRow::print_of(std::string_view(text).substr(begin), begin));
    if (runs.empty() || runs.back().person_id != s.assignee_id) {
      runs.push_back(KeptRow::Run{s.assignee_id, begin, text.size()});
    } else {
      runs.back().end = text.size();
    }
  }
  text.shrink_to_fit();
  if (text.size() > UINT32_MAX) prints.reset();
  built.row = std::make_shared<const KeptRow>(std::move(text), std::move(runs), std::move(version), std::move(prints));
  return built;
}

// The rows from `i` on that one turn builds: two, whose versions are
// hashed side by side, or the last one.
std::size_t rows_of_turn(std::size_t i, std::size_t rows) { return std::min<std::size_t>(2, rows - i); }

void build_turn(const TeamCalendar& cal, ZonedMs cut_ms, const KeptComments& comments,
                const std::vector<RowToBuild>& rows, std::size_t i, BuiltRow* out) {
  if (rows_of_turn(i, rows.size()) == 1) {
    out[0] = build_kept_row(cal, cut_ms, comments, rows[i].slots);
    return;
  }
  std::array<std::string, 2> versions = row_versions(cut_ms, as_stored(rows[i].slots), as_stored(rows[i + 1].slots));
  out[0] = build_versioned(cal, comments, rows[i].slots, std::move(versions[0]));
  out[1] = build_versioned(cal, comments, rows[i + 1].slots, std::move(versions[1]));
}

}  // namespace

BuiltRow build_kept_row(const TeamCalendar& cal, ZonedMs cut_ms, const KeptComments& comments,
                        const std::vector<Slot*>& stored) {
  return build_versioned(cal, comments, stored, row_version(cut_ms, as_stored(stored)));
}

void build_kept_rows(const TeamCalendar& cal, ZonedMs cut_ms, const KeptComments& comments,
                     const std::vector<RowToBuild>& rows, const RowTextThreads& threads,
                     const std::function<void(const RowToBuild&, BuiltRow)>& take) {
  std::vector<BuiltRow> built(rows.size());
  std::size_t slots = 0;
  for (const RowToBuild& r : rows) slots += r.slots.size();
  const std::size_t worth = std::max<std::size_t>(1, slots / std::max<std::size_t>(1, threads.least_slots_each));
  const std::size_t count = std::min({threads.count, worth, rows.size()});
  if (count <= 1) {
    for (std::size_t i = 0; i < rows.size(); i += rows_of_turn(i, rows.size())) {
      BuiltRow turn[2];
      build_turn(cal, cut_ms, comments, rows, i, turn);
      for (std::size_t k = 0; k < rows_of_turn(i, rows.size()); ++k) take(rows[i + k], std::move(turn[k]));
    }
    return;
  }

  // Each thread takes the next turn not taken (rows differ much in length)
  // and marks it built, or all the rest given up once a build failed. The
  // calling thread hands the built rows on in order, and builds a row
  // itself while the next one to hand on is not ready. The lock is taken a
  // few times a row, a row being hundreds of slots.
  enum class Row : std::uint8_t { Waiting, Built, GivenUp };
  std::vector<Row> state(rows.size(), Row::Waiting);
  std::size_t next = 0;
  std::exception_ptr failed;
  std::mutex mutex;
  std::condition_variable changed;
  // Builds the turn taken from row `i` (the lock held on entry and on
  // return).
  const auto build_taken = [&](std::unique_lock<std::mutex>& held, std::size_t i) {
    held.unlock();
    try {
      BuiltRow turn[2];
      build_turn(cal, cut_ms, comments, rows, i, turn);
      held.lock();
      for (std::size_t k = 0; k < rows_of_turn(i, rows.size()); ++k) {
        built[i + k] = std::move(turn[k]);
        state[i + k] = Row::Built;
      }
    } catch (...) {
      if (!held.owns_lock()) held.lock();
      if (!failed) failed = std::current_exception();
      next = rows.size();
      for (Row& r : state) {
        if (r == Row::Waiting) r = Row::GivenUp;
      }
    }
    changed.notify_all();
  };
  const auto help = [&] {
    std::unique_lock held(mutex);
    while (next < rows.size()) {
      const std::size_t i = next;
      next += rows_of_turn(i, rows.size());
      build_taken(held, i);
    }
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(count - 1);
    for (std::size_t t = 1; t < count; ++t) {
      // A thread that cannot be started leaves its rows to the others.
      try {
        helpers.emplace_back(help);
      } catch (const std::system_error&) {
        break;
      }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      BuiltRow row;
      {
        std::unique_lock held(mutex);
        while (state[i] == Row::Waiting) {
          if (next < rows.size()) {
            const std::size_t taken = next;
            next += rows_of_turn(taken, rows.size());
            build_taken(held, taken);
          } else {
            changed.wait(held);
          }
        }
        if (state[i] != Row::Built) continue;
        row = std::move(built[i]);
      }
      take(rows[i], std::move(row));
    }
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace tidemarrow::db
