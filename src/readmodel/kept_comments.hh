#pragma once
// The comments of the kept timeline. An answer shows every stored comment
// whose slot it shows, in the order of the stored comments (oldest first,
// ties by id), narrowed by the person of that slot. The comments are read
// only when the comments table changed; which of them are shown, and for
// whom, follows from the kept rows: each row built again tells which of its
// shown slots carry comments, so a write to a few rows reads no comment at
// all. A slot that comes to carry its first comment, in a row that is not
// built again, is looked up by itself.

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.hh"
#include "readmodel/kept_answer.hh"
#include "store/sql/connection.hh"
#include "timeline/types/slot.hh"

namespace tidemarrow::db {

class KeptComments {
 public:
  // Reads every stored comment again: after a write to the comments table,
  // or for a cold state. Call it before the rows are built again.
  Status read_all(Connection& conn);
  // Every kept row is about to be built again, or the rows in `rows` are:
  // a commented slot they showed is shown no more unless a row built now
  // names it (a slot moved between rows touches both).
  void rebuilding_all_rows();
  void rebuilding_rows(const std::set<std::string, std::less<>>& rows);
  // One shown slot of a row being built.
  void saw_slot(const Slot& s);
  // Whether saw_slot would note anything for this slot; read only, so rows
  // built on several threads may ask at once.
  bool follows(const std::string& slot_id) const { return places_.contains(slot_id); }
  // Once the rows are built: looks up by itself each newly commented slot
  // that no row built now named (`cut` is the history cut's text), and
  // lists the shown comments again when anything they follow changed.
  Status settle(Connection& conn, const std::string& cut);

  // The shown comments, and whether they were listed anew since the last
  // call of take_changed.
  std::shared_ptr<const std::vector<KeptComment>> shown() const { return shown_; }
  bool take_changed();

  // Forgets everything: the next use reads every comment.
  void drop();

 private:
  struct Stored {
    std::string id;
    std::string slot_id;
    std::string text;
  };
  // Where a commented slot is shown, if it is; nothing known while absent.
  struct Place {
    bool shown = false;
    std::string row_id;
    std::string person;
    bool operator==(const Place&) const = default;
  };

  void set_place(const std::string& slot_id, Place place);

  std::vector<Stored> all_;
  // The places of the slots that carry comments.
  std::unordered_map<std::string, Place> places_;
  // Commented slots of rows being built, until a row names them again.
  std::unordered_set<std::string> unsure_;
  // Newly commented slots whose place is not known yet.
  std::unordered_set<std::string> unknown_;
  std::shared_ptr<const std::vector<KeptComment>> shown_;
  bool dirty_ = true;
  bool changed_ = false;
};

}  // namespace tidemarrow::db
