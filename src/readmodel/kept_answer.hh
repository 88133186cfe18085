#pragma once
// The pieces an answer of the kept timeline is written from: the people,
// departments, person rows, comments and open holes, and each row's shown
// slots as JSON text. One set of pieces stands for one state of the stored
// timeline and never changes once made, so an answer can be written from it
// after its call has let go of every lock, and the answers of the same state
// share it.
//
//   std::shared_ptr<const KeptAnswer> answer = ...;  // published under the lock
//   PrewrittenJson json = write_later(answer, viewer, anchor_start, updated_at);
//   // ... the locks let go ...
//   std::shared_ptr<const SpannedText> text = json.spanned();

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/spanned_text.hh"
#include "readmodel/snapshot_viewer.hh"
#include "timeline/types/snapshot.hh"
#include "timeline/visibility/visibility.hh"

namespace tidemarrow::db {

// One row's shown slots: their JSON objects joined by ',', the stretches of
// that text by slot person (a viewer sees some people's slots only, and
// the stretches are counted from the text's start), and the row's version.
// A row's text is written once, into a string of its own, and the answers
// for everyone send it from there: the kept rows and those answers share
// one copy of the bytes.
class KeptRow {
 public:
  struct Run {
    std::string person_id;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  // One shown slot: where its object lies in the row's text, and two
  // independent hashes of that object, by which the answer of a later
  // state tells the slots that stand from the ones that changed without
  // keeping this row's text.
  struct Print {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint64_t hash = 0;
    std::uint64_t check = 0;
    bool same(const Print& other) const { return hash == other.hash && check == other.check && end - begin == other.end - other.begin; }
  };
  using Prints = std::vector<Print>;
  // Where the text lies: `size` bytes from `begin` in `storage`.
  struct Slice {
    std::shared_ptr<const std::string> storage;
    std::size_t begin = 0;
    std::size_t size = 0;
    std::string_view view() const { return std::string_view(*storage).substr(begin, size); }
  };

  // `prints` in the order of the slots; none when the row is too long for
  // them (past 4 GiB).
  KeptRow(std::string text, std::vector<Run> runs, std::string version,
          std::shared_ptr<const Prints> prints = nullptr);
  KeptRow(const KeptRow&) = delete;
  KeptRow& operator=(const KeptRow&) = delete;

  const std::shared_ptr<const Slice>& text() const { return text_; }
  const std::vector<Run>& runs() const { return runs_; }
  const std::string& version() const { return version_; }
  const std::shared_ptr<const Prints>& prints() const { return prints_; }
  // The print of one slot's JSON object.
  static Print print_of(std::string_view object, std::size_t begin);

 private:
  const std::shared_ptr<const Slice> text_;
  const std::vector<Run> runs_;
  const std::string version_;
  const std::shared_ptr<const Prints> prints_;
};

// A comment of a shown slot as JSON text, with the person of its slot.
struct KeptComment {
  std::string id;
  std::string slot_id;
  std::string slot_person;
  std::string text;
};

class KeptAnswer {
 public:
  struct Pieces {
    std::shared_ptr<const std::vector<Assignee>> people;
    std::shared_ptr<const std::vector<Team>> teams;
    std::shared_ptr<const std::vector<PersonRow>> person_rows;
    std::shared_ptr<const std::vector<KeptComment>> comments;
    std::map<std::string, std::shared_ptr<const KeptRow>, std::less<>> rows;
    // The open holes, each with the person of its slot.
    std::vector<std::pair<std::string, std::string>> holes;
    // The version of a person row without shown slots.
    std::string empty_row_version;
    // Which published state these pieces are (see answer_changes.hh).
    std::uint64_t serial = 0;
  };

  explicit KeptAnswer(Pieces pieces) : pieces_(std::move(pieces)) {}
  KeptAnswer(const KeptAnswer&) = delete;
  KeptAnswer& operator=(const KeptAnswer&) = delete;

  const Pieces& pieces() const { return pieces_; }

  // The snapshot narrowed for `viewer`, with the two stamps read in the same
  // hold of the lock as these pieces were published or found current.
  // Viewers who see everyone share one text, and each other viewer has
  // their own: while any answer still holds it (the text for everyone:
  // while these pieces are current), a call for the same viewer and stamps
  // gets that text again, and one that asks while it is being written waits
  // for it rather than writing a copy of its own. The text for everyone is
  // spans of the rows' own texts between the few bytes written around
  // them; any other viewer's is one span.
  std::shared_ptr<const SpannedText> text(SnapshotViewer viewer, const std::string& anchor_start,
                                          const std::string& updated_at) const;
  // The same text for a caller that keeps it to itself: copied from the
  // shared one while that is held, else written alone.
  std::string own_text(SnapshotViewer viewer, const std::string& anchor_start, const std::string& updated_at) const;
  // Where `text`, when it is the text for everyone `text` answered last,
  // repeats its rows' texts (each with the ',' before it but the first),
  // known by their kept rows; else nothing.
  std::shared_ptr<const RecurringStretches> stretches_of(const std::shared_ptr<const SpannedText>& text) const;

 private:
  struct Written {
    std::mutex writing;
    std::string anchor_start;
    std::string updated_at;
    std::weak_ptr<const SpannedText> text;
    // The text for everyone stays while these pieces are current: it is
    // spans of the kept rows' texts, so it costs next to nothing beside
    // them, and the compressed forms made of it live as long.
    std::shared_ptr<const SpannedText> kept;
    // Where `kept` holds each row's text.
    std::shared_ptr<const RecurringStretches> stretches;
  };

  // The entry for the viewers who see what `visible` says.
  std::shared_ptr<Written> entry_of(const Visibility& visible, SnapshotViewer viewer) const;

  const Pieces pieces_;
  mutable std::mutex written_mutex_;
  mutable std::map<std::string, std::shared_ptr<Written>, std::less<>> written_;
};

class AnswerHistory;

// Whether a department is shown to `viewer` of `pieces`: when a person it
// sees belongs to it, or the viewer administers it.
std::function<bool(const Team&)> team_shown(const KeptAnswer::Pieces& pieces, const Visibility& visible,
                                            SnapshotViewer viewer);

// The answer for `viewer` (copied: the call's own text may be gone by then)
// to be written when the caller asks for it. With the history the pieces
// were kept in, it names its version and can be written as the changes
// since a version the caller holds.
PrewrittenJson write_later(std::shared_ptr<const KeptAnswer> answer, SnapshotViewer viewer, std::string anchor_start,
                           std::string updated_at, std::shared_ptr<const AnswerHistory> history = nullptr);

}  // namespace tidemarrow::db
