/*
 * Remembers outlines of recently published timeline states and writes, as JSON, what differs
 * between one of them and the current state. A state is noted by keep and named by version_of;
 * find turns such a name back into its outline, and write_changes compares that outline with the
 * new answer list by list. An outline shares the lists and refers weakly to the rows, so an
 * untouched row is recognised by being the same object. When a difference cannot be expressed or
 * is too large, write_changes answers nothing. The mutex guards the list of outlines, which are
 * not altered once stored.
 */
#include "readmodel/answer_changes.hh"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "base/json/write.hh"
#include "base/uuid.hh"

namespace tidemarrow::db {
namespace {

// A version longer than this is none of ours.
constexpr std::size_t kMaxVersionLength = 128;
// Past this share of the shown slots' text changed, the whole snapshot goes:
// it is one text for all its readers.
constexpr std::size_t kChangedShareDenominator = 4;

bool same_visibility(const Visibility& a, const Visibility& b) { return a.everyone == b.everyone && a.ids == b.ids; }

// One list narrowed for the viewer: each shown item's id and the item.
template <class T>
struct Shown {
  // Both vectors run in step: ids[i] belongs to items[i]. They hold views and pointers into the
  // list given to shown_of, so that list must outlive this value and must not be resized
  // meanwhile.
  std::vector<std::string_view> ids;
  std::vector<const T*> items;
};

template <class T, class Keep, class IdOf>
Shown<T> shown_of(const std::vector<T>& all, Keep keep, IdOf id_of) {
  Shown<T> out;
  for (const T& item : all) {
    if (!keep(item)) continue;
    out.ids.push_back(id_of(item));
    out.items.push_back(&item);
  }
  return out;
}

bool unique(const std::vector<std::string_view>& ids) {
  std::unordered_set<std::string_view> seen;
  for (const std::string_view id : ids) {
    if (!seen.insert(id).second) return false;
  }
  return true;
}

// Appends `"key":{"ids":…,"set":…}` when `now` differs from `held`; false
// when the lists cannot be told apart by id (an id twice).
template <class T, class Same, class Write>
bool append_list_changes(json::ObjectWriter& out, std::string_view key, const Shown<T>& held, const Shown<T>& now,
                         Same same, Write write_one) {
  // Items are matched by id alone, so a repeated id would leave the reader unable to tell which
  // held item is meant. Checking both lists first also means nothing has been written for this key
  // when the answer is false.
  if (!unique(held.ids) || !unique(now.ids)) return false;
  std::map<std::string_view, const T*> before;
  for (std::size_t i = 0; i < held.ids.size(); ++i) before.emplace(held.ids[i], held.items[i]);
  std::vector<const T*> set;
  for (std::size_t i = 0; i < now.ids.size(); ++i) {
    const auto found = before.find(now.ids[i]);
    // Position plays no part here: an item that only moved stays out of `set`. With held a, b, c
    // and now a, c, `set` is empty and `ids` is ["a","c"]; with b edited in place, `set` holds b
    // and `ids` is left out.
    if (found == before.end() || !same(*found->second, *now.items[i])) set.push_back(now.items[i]);
  }
  const bool order_same = held.ids == now.ids;
  if (order_same && set.empty()) return true;
  out.value(key, [&](std::string& o) {
    json::ObjectWriter list(o);
    if (!order_same) {
      list.value("ids", [&](std::string& a) {
        json::append_array(a, now.ids, [](std::string& e, std::string_view id) { json::append_string(e, id); });
      });
    }
    list.value("set", [&](std::string& a) {
      json::append_array(a, set, [&](std::string& e, const T* item) { write_one(e, *item); });
    });
    list.close();
  });
  return true;
}

// The prints of a row's slots `visible` shows, in order; nothing when the
// row has none.
std::optional<std::vector<const KeptRow::Print*>> shown_prints(const std::vector<KeptRow::Run>& runs,
                                                               const std::shared_ptr<const KeptRow::Prints>& prints,
                                                               const Visibility& visible) {
  if (!prints) return std::nullopt;
  std::vector<const KeptRow::Print*> out;
  out.reserve(prints->size());
  // One pass over two lists, which relies on both prints and runs being in text order. A run's end
  // is exclusive: with runs 0 to 100 and 100 to 250, a print beginning at 100 moves on to the
  // second run.
  std::size_t run = 0;
  for (const KeptRow::Print& p : *prints) {
    while (run < runs.size() && runs[run].end <= p.begin) ++run;
    if (run < runs.size() && visible.sees(runs[run].person_id)) out.push_back(&p);
  }
  return out;
}

// A changed row's shown slots as items, each after a ',' unless it is the
// first of the list: the held slots that stand at its start and its end as
// [from, to], the others as their objects. Answers how many were written.
std::size_t append_row_items(std::string& out, bool& first, const KeptRow& row, const AnswerOutline::Row* held,
                             const Visibility& visible) {
  // Held to the end of the function, since the objects appended below are views into this text.
  const std::shared_ptr<const KeptRow::Slice> text = row.text();
  const std::optional<std::vector<const KeptRow::Print*>> now = shown_prints(row.runs(), row.prints(), visible);
  std::optional<std::vector<const KeptRow::Print*>> before;
  if (held != nullptr) before = shown_prints(held->runs, held->prints, visible);
  std::size_t count = 0;
  const auto item = [&](std::string_view object) {
    if (!first) out += ',';
    first = false;
    out += object;
    ++count;
  };
  if (!now) {
    // No prints: every shown slot as it is, one stretch of objects.
    for (const KeptRow::Run& run : row.runs()) {
      if (visible.sees(run.person_id)) item(text->view().substr(run.begin, run.end - run.begin));
    }
    return count;
  }
  // Counts the equal slots from the front, then from the back. The tail stops at `most - head`, so
  // no slot is counted in both. With 5 held slots and one inserted after the second, head is 2 and
  // tail is 3, and the items are [0,2], the new object and [2,5]. Without held prints both stay 0
  // and every shown slot goes as its object.
  std::size_t head = 0;
  std::size_t tail = 0;
  if (before) {
    const std::size_t most = std::min(before->size(), now->size());
    while (head < most && (*now)[head]->same(*(*before)[head])) ++head;
    while (tail < most - head && (*now)[now->size() - 1 - tail]->same(*(*before)[before->size() - 1 - tail])) ++tail;
  }
  // The range is half open and indexes the held slots this viewer sees, not all slots of the row.
  // An empty range writes nothing and is not counted.
  const auto held_run = [&](std::size_t from, std::size_t to) {
    if (from == to) return;
    std::string run = "[";
    json::append_count(run, from);
    run += ',';
    json::append_count(run, to);
    run += ']';
    item(run);
  };
  held_run(0, head);
  for (std::size_t i = head; i < now->size() - tail; ++i) {
    item(text->view().substr((*now)[i]->begin, (*now)[i]->end - (*now)[i]->begin));
  }
  if (before) held_run(before->size() - tail, before->size());
  return count;
}

// A row without runs, or whose runs all belong to hidden people, is not shown and stays out of the
// row order.
bool row_shown(const std::vector<KeptRow::Run>& runs, const Visibility& visible) {
  return std::any_of(runs.begin(), runs.end(), [&](const KeptRow::Run& r) { return visible.sees(r.person_id); });
}

std::size_t shown_size(const KeptRow& row, const Visibility& visible) {
  if (visible.everyone) return row.text()->size;
  std::size_t size = 0;
  for (const KeptRow::Run& run : row.runs()) {
    if (visible.sees(run.person_id)) size += run.end - run.begin;
  }
  return size;
}

}  // namespace

std::string narrowing_tag(const KeptAnswer& answer, SnapshotViewer viewer) {
  // The letter in front keeps the two kinds of tag apart. A restricted viewer's tag depends on
  // their id alone, not on whom they see, which is why write_changes compares the visibility of
  // both states itself.
  if (!viewer || visible_people(*answer.pieces().people, *answer.pieces().teams, viewer).everyone) return "w";
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const char c : *viewer) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  // A 64-bit value takes at most 16 hexadecimal digits, so the buffer always suffices; to_chars
  // adds no terminator, and the string is built from the two ends.
  char out[16];
  const auto end = std::to_chars(out, out + sizeof out, h, 16).ptr;
  return "v" + std::string(out, end);
}

AnswerHistory::AnswerHistory() : epoch_(new_uuid().substr(0, 8)) {}

// The outline is built in full before the lock is taken, so concurrent calls of find wait only for
// the list to change. The seventeenth state pushes out the oldest.
void AnswerHistory::keep(const KeptAnswer& answer) {
  const KeptAnswer::Pieces& p = answer.pieces();
  auto outline = std::make_shared<AnswerOutline>();
  outline->serial = p.serial;
  outline->people = p.people;
  outline->teams = p.teams;
  outline->person_rows = p.person_rows;
  outline->comments = p.comments;
  outline->holes = p.holes;
  outline->empty_row_version = p.empty_row_version;
  for (const auto& [id, row] : p.rows) {
    outline->rows.emplace_hint(outline->rows.end(), id,
                               AnswerOutline::Row{row, row->version(), row->runs(), row->prints()});
  }
  const std::lock_guard lock(mutex_);
  kept_.push_back(std::move(outline));
  if (kept_.size() > kKept) kept_.erase(kept_.begin());
}

// With epoch 1a2b3c4d, serial 7 and tag w this gives "1a2b3c4d.7.w", the form that find splits at
// its first two dots.
std::string AnswerHistory::version_of(std::uint64_t serial, std::string_view tag) const {
  return epoch_ + "." + std::to_string(serial) + "." + std::string(tag);
}

std::shared_ptr<const AnswerOutline> AnswerHistory::find(std::string_view version, std::string_view tag) const {
  if (version.size() > kMaxVersionLength) return nullptr;
  const std::size_t first = version.find('.');
  const std::size_t second = first == std::string_view::npos ? first : version.find('.', first + 1);
  if (second == std::string_view::npos) return nullptr;
  if (version.substr(0, first) != epoch_ || version.substr(second + 1) != tag) return nullptr;
  const std::string_view digits = version.substr(first + 1, second - first - 1);
  std::uint64_t serial = 0;
  const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), serial);
  // The whole middle part must be a number: "7x" stops early, an empty part has no digits, and a
  // value beyond 64 bits reports a range error. Each of these names no state.
  if (fault != std::errc() || end != digits.data() + digits.size() || digits.empty()) return nullptr;
  const std::lock_guard lock(mutex_);
  for (const std::shared_ptr<const AnswerOutline>& outline : kept_) {
    // The shared pointer keeps the outline alive for the caller even if keep drops it from the
    // list right afterwards.
    if (outline->serial == serial) return outline;
  }
  return nullptr;
}

// Expects `held` to come from find with this viewer's tag. The visibility is compared first
// because one `visible` then narrows both states below. The size check follows, before any JSON is
// written; a later refusal discards the partly written text.
std::optional<std::string> write_changes(const AnswerOutline& held, std::string_view held_version,
                                         const KeptAnswer& now, SnapshotViewer viewer,
                                         const std::string& anchor_start, const std::string& updated_at) {
  const KeptAnswer::Pieces& p = now.pieces();
  const Visibility visible = visible_people(*p.people, *p.teams, viewer);
  // Whom the viewer sees decides every list: a change of it goes whole.
  if (!same_visibility(visible, visible_people(*held.people, *held.teams, viewer))) return std::nullopt;

  // The slots first: whether the change is small enough to send.
  std::vector<std::string_view> held_order;
  for (const auto& [id, row] : held.rows) {
    if (row_shown(row.runs, visible)) held_order.push_back(id);
  }
  std::vector<std::string_view> order;
  struct Changed {
    std::string_view id;
    const KeptRow* row;
    // Null when the held state had no row of this id; append_row_items then has nothing to point
    // back to and writes every shown slot.
    const AnswerOutline::Row* held;
  };
  std::vector<Changed> changed;
  std::size_t total = 0;
  std::size_t changed_size = 0;
  for (const auto& [id, row] : p.rows) {
    if (!row_shown(row->runs(), visible)) continue;
    order.push_back(id);
    const std::size_t size = shown_size(*row, visible);
    total += size;
    const auto before = held.rows.find(id);
    // Identity is compared, not content. If the old row object is gone, lock gives null and the
    // row counts as changed; a row rebuilt with equal slots does too, but its prints then shrink
    // it to ranges.
    if (before != held.rows.end() && before->second.row.lock() == row) continue;
    changed.push_back(Changed{id, row.get(), before == held.rows.end() ? nullptr : &before->second});
    changed_size += size;
  }
  // Both limits must be passed. Of 1,000,000 shown bytes, 250,000 changed still go as changes and
  // 250,001 do not; of 100,000 bytes, 60,000 also go as changes, being under 65,536. A changed row
  // counts with its full shown text, even if only one slot differs.
  if (changed_size > total / kChangedShareDenominator && changed_size > 64 * 1024) return std::nullopt;

  std::string out;
  json::ObjectWriter writer(out);
  writer.text("since", held_version).text("anchorStart", anchor_start);

  const auto sees_person = [&](const Assignee& a) { return visible.sees(a.id); };
  // The return type is spelled out because plain deduction would return a copy of the string, and
  // the views kept in Shown would dangle.
  const auto id_of_person = [](const Assignee& a) -> std::string_view { return a.id; };
  const auto write_record = [](std::string& o, const auto& record) { write_json(o, record); };
  const auto same_record = [](const auto& a, const auto& b) { return a == b; };
  // The same shared list means no change, without looking at its items. Different pointers only
  // lead to the comparison, which may still find nothing to write.
  if (held.people != p.people &&
      !append_list_changes(writer, "assignees", shown_of(*held.people, sees_person, id_of_person),
                           shown_of(*p.people, sees_person, id_of_person), same_record, write_record)) {
    return std::nullopt;
  }

  const auto id_of_team = [](const Team& t) -> std::string_view { return t.id; };
  // Which teams are shown also depends on the people, so a change of people alone can change this
  // list.
  if (held.teams != p.teams || held.people != p.people) {
    KeptAnswer::Pieces held_pieces;
    held_pieces.people = held.people;
    if (!append_list_changes(writer, "teams", shown_of(*held.teams, team_shown(held_pieces, visible, viewer), id_of_team),
                             shown_of(*p.teams, team_shown(p, visible, viewer), id_of_team), same_record,
                             write_record)) {
      return std::nullopt;
    }
  }

  // Person rows carry their slots' version: shown as each state names it.
  const auto rows_as_shown = [&](const std::vector<PersonRow>& rows, auto version_of) {
    // The stored rows are shared between states, so the version is set on copies. A row id without
    // slots gets that state's version for empty rows.
    std::vector<PersonRow> shown;
    for (const PersonRow& r : rows) {
      if (!visible.sees(r.assignee_id)) continue;
      shown.push_back(r);
      shown.back().version = version_of(r.id);
    }
    return shown;
  };
  // Both lists are named variables because shown_of keeps pointers into them until the comparison
  // is done.
  const std::vector<PersonRow> held_rows = rows_as_shown(*held.person_rows, [&](const std::string& id) {
    const auto found = held.rows.find(id);
    return found == held.rows.end() ? held.empty_row_version : found->second.version;
  });
  const std::vector<PersonRow> now_rows = rows_as_shown(*p.person_rows, [&](const std::string& id) {
    const auto found = p.rows.find(id);
    return found == p.rows.end() ? p.empty_row_version : found->second->version();
  });
  const auto every = [](const PersonRow&) { return true; };
  const auto id_of_row = [](const PersonRow& r) -> std::string_view { return r.id; };
  if (!append_list_changes(writer, "rows", shown_of(held_rows, every, id_of_row), shown_of(now_rows, every, id_of_row),
                           same_record, write_record)) {
    return std::nullopt;
  }

  // A row that vanished changes only the order: `slots` and `set` are then empty, and the missing
  // id in `rows` tells of it.
  if (held_order != order || !changed.empty()) {
    // The changed rows' items in one list, and how many are each row's.
    std::vector<std::size_t> counts;
    // This must be written before `slotRows`, which reads the counts gathered here. Rows with 3
    // and 1 items give four items in one list and the counts 3 and 1, by which the reader cuts it
    // up again. `first` is shared across the rows so that commas also fall between them.
    writer.value("slots", [&](std::string& o) {
      o += '[';
      bool first = true;
      for (const Changed& row : changed) counts.push_back(append_row_items(o, first, *row.row, row.held, visible));
      o += ']';
    });
    writer.value("slotRows", [&](std::string& o) {
      json::ObjectWriter rows(o);
      if (held_order != order) {
        rows.value("rows", [&](std::string& a) {
          json::append_array(a, order, [](std::string& e, std::string_view id) { json::append_string(e, id); });
        });
      }
      rows.value("set", [&](std::string& a) {
        a += '[';
        for (std::size_t i = 0; i < changed.size(); ++i) {
          if (i > 0) a += ',';
          a += '[';
          json::append_string(a, changed[i].id);
          a += ',';
          json::append_count(a, counts[i]);
          a += ']';
        }
        a += ']';
      });
      rows.close();
    });
  }

  if (held.comments != p.comments) {
    // A comment is visible when the person of its slot is, whoever wrote it.
    const auto sees_comment = [&](const KeptComment& c) { return visible.sees(c.slot_person); };
    const auto id_of_comment = [](const KeptComment& c) -> std::string_view { return c.id; };
    if (!append_list_changes(
            writer, "comments", shown_of(*held.comments, sees_comment, id_of_comment),
            shown_of(*p.comments, sees_comment, id_of_comment),
            [](const KeptComment& a, const KeptComment& b) { return a.text == b.text; },
            [](std::string& o, const KeptComment& c) { o += c.text; })) {
      return std::nullopt;
    }
  }

  // Written even when no list differs, so the smallest answer holds `since`, `anchorStart` and
  // `updatedAt`.
  writer.text("updatedAt", updated_at);
  const auto shown_holes = [&](const std::vector<std::pair<std::string, std::string>>& holes) {
    std::vector<std::string> ids;
    for (const auto& [id, person] : holes) {
      if (visible.sees(person)) ids.push_back(id);
    }
    return ids;
  };
  std::vector<std::string> holes = shown_holes(p.holes);
  // Holes go as the full list of visible ids, not as a difference. When the last one closes, an
  // empty list is sent, since leaving the key out means unchanged.
  if (holes != shown_holes(held.holes)) {
    writer.value("holes", [&](std::string& o) { json::append_string_array(o, holes); });
  }
  writer.close();
  return out;
}

}  // namespace tidemarrow::db
