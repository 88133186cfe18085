/*
 * Turns one unchanging set of pieces into the JSON answer a viewer may see, and lets callers with
 * the same sight share the result. The callbacks made by write_later lead to text or own_text,
 * which work out the viewer's visibility, find the entry for it, and run write_pieces when that
 * entry has no live text with the same two stamps. For everyone the result is spans over the rows'
 * own strings, with a list of where each row lies; otherwise it is one flat string. The map of
 * entries has its own mutex, held just for the lookup, while each entry's mutex is held through
 * the writing.
 */
#include "readmodel/kept_answer.hh"

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/json/write.hh"
#include "base/large_text.hh"
#include "readmodel/answer_changes.hh"

namespace tidemarrow::db {
namespace {

// '[' then the items `keep` passes, written by `write_one` and joined by
// ',', then ']'.
template <class T, class Keep, class Write>
void append_kept(std::string& out, const std::vector<T>& items, Keep keep, Write write_one) {
  out += '[';
  bool first = true;
  for (const T& item : items) {
    // Skipped items leave `first` alone, so the comma depends on what was written rather than on
    // position: of a, b, c with a refused, the result is [b,c], and with all refused it is [].
    if (!keep(item)) continue;
    if (!first) out += ',';
    first = false;
    write_one(out, item);
  }
  out += ']';
}

// Whose answers are the same text: everyone who sees everyone alike; any
// other viewer alone (a department they administer is theirs to see).
std::string sharing_key(const Visibility& visible, SnapshotViewer viewer) {
  // The two prefixes keep the keys apart: a viewer whose id is itself "*" gets "=*", never the
  // entry for everyone. stretches_of looks up "*" literally, so the two must change together.
  if (visible.everyone) return "*";
  std::string key = "=";
  if (viewer) key += *viewer;
  return key;
}

// Spans point at these bytes without an owner (the nullptr passed to append_kept), which holds
// because a string literal lives as long as the program.
constexpr std::string_view kItemSeparator = ",";

std::shared_ptr<const KeptRow::Slice> whole_slice(std::string text) {
  auto storage = std::make_shared<const std::string>(std::move(text));
  // Read before `storage` is moved into the slice, after which the pointer is null.
  const std::size_t size = storage->size();
  return std::make_shared<const KeptRow::Slice>(KeptRow::Slice{std::move(storage), 0, size});
}

// The text for everyone in spans, and where it repeats each row's text.
struct Spanning {
  SpannedText text;
  RecurringStretches stretches;
};

// Writes the answer into `out`; with `spanning` (for everyone only), the
// rows' texts are not copied: `out` is cut before each of them, and the
// spans of `spanning` take what was written, the row's own text and, at
// the end, the rest.
void write_pieces(std::string& out, const KeptAnswer::Pieces& p, const Visibility& visible, SnapshotViewer viewer,
                  const std::string& anchor_start, const std::string& updated_at, Spanning* spanning = nullptr) {
  // Each row's text as it stands now, looked up once.
  std::vector<std::shared_ptr<const KeptRow::Slice>> texts;
  texts.reserve(p.rows.size());
  // Room for what this viewer sees, not for the whole team: a narrowed
  // answer may be held a while by the transport sending it.
  std::size_t size = 1024 + p.people->size() * 400 + p.person_rows->size() * 120;
  // The sum is just a reservation, so a low guess costs a regrowth and nothing else. With
  // `spanning` the rows add nothing, since their bytes never pass through `out`.
  for (const auto& [id, row] : p.rows) {
    texts.push_back(row->text());
    if (spanning != nullptr) continue;
    if (visible.everyone) {
      size += texts.back()->size + 1;
      continue;
    }
    for (const KeptRow::Run& run : row->runs()) {
      if (visible.sees(run.person_id)) size += run.end - run.begin + 1;
    }
  }
  for (const KeptComment& c : *p.comments) {
    if (visible.sees(c.slot_person)) size += c.text.size() + 1;
  }
  if (spanning != nullptr) {
    out.reserve(size);
  } else {
    reserve_large_text(out, size);
  }

  // Built once here because a narrowed test walks all the people to collect their departments.
  const std::function<bool(const Team&)> keep_team = team_shown(p, visible, viewer);
  const auto write_record = [](std::string& o, const auto& record) { write_json(o, record); };

  json::ObjectWriter(out)
      .text("anchorStart", anchor_start)
      .value("assignees",
             [&](std::string& o) {
               append_kept(o, *p.people, [&](const Assignee& a) { return visible.sees(a.id); }, write_record);
             })
      .value("teams", [&](std::string& o) { append_kept(o, *p.teams, keep_team, write_record); })
      .value("rows",
             [&](std::string& o) {
               append_kept(
                   o, *p.person_rows, [&](const PersonRow& r) { return visible.sees(r.assignee_id); },
                   [&](std::string& a, const PersonRow& r) {
                     // The pieces are shared and const, so the version is set on a copy. A person
                     // without shown slots has no entry in `p.rows` and takes the common empty
                     // version.
                     PersonRow shown = r;
                     const auto kept = p.rows.find(r.id);
                     shown.version = kept == p.rows.end() ? p.empty_row_version : kept->second->version();
                     write_json(a, shown);
                   });
             })
      .value("slots",
             [&](std::string& o) {
               o += '[';
               bool first = true;
               // `texts` was filled by the same walk over `p.rows`, so counting along pairs each
               // row with its text. Every row here must have a non-empty text: the branches for
               // everyone add a comma per row without looking, and an empty one would break the
               // array.
               std::size_t at = 0;
               for (const auto& [id, row] : p.rows) {
                 const KeptRow::Slice& slice = *texts[at++];
                 const std::string_view text = slice.view();
                 if (spanning != nullptr) {
                   // The row's text as it lies, with the ',' before it
                   // (but the first) in its stretch.
                   spanning->text.append_owned(std::exchange(o, std::string()));
                   // Taken after the bytes before the row were handed over, so the offset counts
                   // from the start of the whole answer. With 50 bytes ahead and rows of 10 and 20
                   // bytes, the stretches are 50 long 10 and 60 long 21, the second including its
                   // comma.
                   const std::size_t from = spanning->text.size();
                   if (!first) spanning->text.append_kept(kItemSeparator, nullptr);
                   first = false;
                   // The storage goes along as owner of the bytes, so the span does not depend on
                   // the kept row staying alive.
                   spanning->text.append_kept(text, slice.storage);
                   spanning->stretches.push_back(RecurringStretch{from, spanning->text.size() - from, row});
                   continue;
                 }
                 if (visible.everyone) {
                   // Every stretch, joined by ',' as in the row's own text:
                   // the row's text whole.
                   if (!first) o += ',';
                   first = false;
                   o += text;
                   continue;
                 }
                 // A run covers the commas between its own slots but not those beside it. With
                 // runs 0 to 21 and 22 to 32, the comma at 21 belongs to neither, so it is written
                 // here only between runs that are shown.
                 for (const KeptRow::Run& run : row->runs()) {
                   if (!visible.sees(run.person_id)) continue;
                   if (!first) o += ',';
                   first = false;
                   o += text.substr(run.begin, run.end - run.begin);
                 }
               }
               o += ']';
             })
      .value("comments",
             [&](std::string& o) {
               append_kept(
                   o, *p.comments, [&](const KeptComment& c) { return visible.sees(c.slot_person); },
                   [](std::string& a, const KeptComment& c) { a += c.text; });
             })
      .text("updatedAt", updated_at)
      .value("holes",
             [&](std::string& o) {
               append_kept(
                   o, p.holes, [&](const auto& h) { return visible.sees(h.second); },
                   [](std::string& a, const auto& h) { json::append_string(a, h.first); });
             })
      .close();
  // What was written since the last row, from the closing ']' of the slots on, is still in `out`;
  // without this the answer would end at its last row.
  if (spanning != nullptr) spanning->text.append_owned(std::exchange(out, std::string()));
}

}  // namespace

std::function<bool(const Team&)> team_shown(const KeptAnswer::Pieces& p, const Visibility& visible,
                                            SnapshotViewer viewer) {
  // Must come before `viewer` is dereferenced below, since the whole snapshot is asked for without
  // a viewer.
  if (visible.everyone) return [](const Team&) { return true; };
  if (visible.sees_nobody()) return [](const Team&) { return false; };
  // Shared because std::function copies its target, and append_kept takes the test by value: the
  // copies then use one set.
  auto team_ids = std::make_shared<std::unordered_set<std::string>>();
  for (const Assignee& a : *p.people) {
    if (visible.sees(a.id)) team_ids->insert(a.team_id);
  }
  // The viewer's id is copied, so the returned test may outlive the caller's text. Reaching this
  // line requires a viewer.
  return [team_ids, admin = std::string(*viewer)](const Team& t) {
    return team_ids->contains(t.id) || t.admin_id == admin;
  };
}

KeptRow::Print KeptRow::print_of(std::string_view object, std::size_t begin) {
  Print p;
  // Offsets past 4 GiB do not fit and wrap; build_versioned drops the prints of a row that long.
  p.begin = static_cast<std::uint32_t>(begin);
  p.end = static_cast<std::uint32_t>(begin + object.size());
  // std::hash promises equal results only within one run of the program, so prints are not to be
  // stored or sent elsewhere.
  p.hash = std::hash<std::string_view>{}(object);
  // FNV-1a over 8-byte words: independent of the first.
  std::uint64_t h = 1469598103934665603ull ^ object.size();
  std::size_t at = 0;
  for (; at + 8 <= object.size(); at += 8) {
    std::uint64_t word;
    // memcpy reads the word at whatever alignment the object has inside the row's text.
    std::memcpy(&word, object.data() + at, 8);
    h = (h ^ word) * 1099511628211ull;
    // Multiplying carries changes only towards the high bits; this brings them back down.
    h ^= h >> 29;
  }
  // Takes the bytes left over: an object of 19 gives words at 0 and 8, then bytes 16 to 18. The
  // cast keeps bytes above 127 from being sign-extended across the word.
  for (; at < object.size(); ++at) h = (h ^ static_cast<unsigned char>(object[at])) * 1099511628211ull;
  p.check = h;
  return p;
}

KeptRow::KeptRow(std::string text, std::vector<Run> runs, std::string version, std::shared_ptr<const Prints> prints)
    : text_(whole_slice(std::move(text))),
      runs_(std::move(runs)),
      version_(std::move(version)),
      prints_(std::move(prints)) {}

std::shared_ptr<KeptAnswer::Written> KeptAnswer::entry_of(const Visibility& visible, SnapshotViewer viewer) const {
  std::lock_guard lock(written_mutex_);
  // The first call for a key inserts a null entry, filled on the next line. Entries stay as long
  // as the answer does, one per distinct key.
  std::shared_ptr<Written>& entry = written_[sharing_key(visible, viewer)];
  if (!entry) entry = std::make_shared<Written>();
  return entry;
}

std::shared_ptr<const SpannedText> KeptAnswer::text(SnapshotViewer viewer, const std::string& anchor_start,
                                                    const std::string& updated_at) const {
  const Visibility visible = visible_people(*pieces_.people, *pieces_.teams, viewer);
  const std::shared_ptr<Written> entry = entry_of(visible, viewer);
  // Held until the text is recorded, so a second caller with the same sight waits and then finds
  // it below. Viewers with other entries are not held up.
  std::lock_guard writing(entry->writing);
  if (entry->anchor_start == anchor_start && entry->updated_at == updated_at) {
    if (std::shared_ptr<const SpannedText> shared = entry->text.lock()) return shared;
  }
  std::shared_ptr<const SpannedText> written;
  std::shared_ptr<const RecurringStretches> stretches;
  if (visible.everyone) {
    Spanning spanning;
    std::string out;
    write_pieces(out, pieces_, visible, viewer, anchor_start, updated_at, &spanning);
    written = std::make_shared<const SpannedText>(std::move(spanning.text));
    stretches = std::make_shared<const RecurringStretches>(std::move(spanning.stretches));
  } else {
    std::string out;
    write_pieces(out, pieces_, visible, viewer, anchor_start, updated_at);
    written = std::make_shared<const SpannedText>(std::move(out));
  }
  // Set only after write_pieces has returned: if it throws, the entry still describes its earlier
  // text.
  entry->anchor_start = anchor_start;
  entry->updated_at = updated_at;
  // Held weakly, so a narrowed text goes away with the last caller using it.
  entry->text = written;
  if (visible.everyone) {
    // Replaced together under the entry's mutex, so stretches_of never pairs one text with the
    // offsets of another.
    entry->kept = written;
    entry->stretches = std::move(stretches);
  }
  return written;
}

std::shared_ptr<const RecurringStretches> KeptAnswer::stretches_of(const std::shared_ptr<const SpannedText>& text) const {
  std::shared_ptr<Written> entry;
  {
    std::lock_guard lock(written_mutex_);
    const auto found = written_.find(std::string_view("*"));
    // Uses find so that asking creates no entry. The map's mutex is let go before waiting on the
    // entry, whose writer may take long.
    if (found == written_.end()) return nullptr;
    entry = found->second;
  }
  std::lock_guard writing(entry->writing);
  // Compares the pointer, not the content: a text written for earlier stamps gets nothing, even
  // while a caller still holds it.
  return entry->kept != nullptr && entry->kept == text ? entry->stretches : nullptr;
}

std::string KeptAnswer::own_text(SnapshotViewer viewer, const std::string& anchor_start,
                                 const std::string& updated_at) const {
  const Visibility visible = visible_people(*pieces_.people, *pieces_.teams, viewer);
  const std::shared_ptr<Written> entry = entry_of(visible, viewer);
  std::shared_ptr<const SpannedText> shared;
  {
    std::lock_guard writing(entry->writing);
    if (entry->anchor_start == anchor_start && entry->updated_at == updated_at) shared = entry->text.lock();
  }
  // Joined outside the lock, as `shared` keeps the text alive; the copying holds up no other
  // caller.
  if (shared) return shared->joined();
  std::string out;
  // Written flat even for everyone and not recorded in the entry, so callers arriving together may
  // each write their own.
  write_pieces(out, pieces_, visible, viewer, anchor_start, updated_at);
  return out;
}

PrewrittenJson write_later(std::shared_ptr<const KeptAnswer> answer, SnapshotViewer viewer, std::string anchor_start,
                           std::string updated_at, std::shared_ptr<const AnswerHistory> history) {
  struct Call {
    std::shared_ptr<const KeptAnswer> answer;
    std::optional<std::string> viewer;
    std::string anchor_start;
    std::string updated_at;
    SnapshotViewer seen() const { return viewer ? SnapshotViewer(*viewer) : kWholeSnapshot; }
  };
  // One const block shared by the callbacks, so copies of them stay valid after this call returns.
  // seen() refers to the viewer's id held in it.
  auto call = std::make_shared<const Call>(
      Call{std::move(answer), viewer ? std::optional<std::string>(*viewer) : std::nullopt, std::move(anchor_start),
           std::move(updated_at)});
  PrewrittenJson json;
  json.write = [call] { return call->answer->text(call->seen(), call->anchor_start, call->updated_at); };
  json.write_own = [call] { return call->answer->own_text(call->seen(), call->anchor_start, call->updated_at); };
  json.stretches_of = [call](const std::shared_ptr<const SpannedText>& written) {
    return call->answer->stretches_of(written);
  };
  if (history) {
    // Asked for only by a caller that holds a version.
    json.version = [call, history] {
      // The tag for the viewer's narrowing goes with the serial, and write_changes below searches
      // with the same tag, so a held version is matched only under that narrowing.
      return history->version_of(call->answer->pieces().serial, narrowing_tag(*call->answer, call->seen()));
    };
    json.write_changes = [call, history](std::string_view held) -> std::optional<std::string> {
      const std::shared_ptr<const AnswerOutline> outline =
          history->find(held, narrowing_tag(*call->answer, call->seen()));
      // No outline for the held version means there is nothing to compare with, and the caller
      // gets no changes.
      if (!outline) return std::nullopt;
      return write_changes(*outline, held, *call->answer, call->seen(), call->anchor_start, call->updated_at);
    };
  }
  return json;
}

}  // namespace tidemarrow::db
