/*
 * Turns a row's slots into a short text that changes when their fed fields do, and compares such
 * texts with what the database holds. The slots are sorted by id and their count and fields fed to
 * a hash, which is written out behind the cut. Loading a snapshot and checking a write both end in
 * row_version, so equal content gives equal text. The check takes the cut back out of the text it
 * was sent, reads the row again from there and compares whole strings.
 */
#include "store/row_versions.hh"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "store/row_mapping.hh"
#include "store/slot_fields_digest.hh"
#include "timeline/math/calendar/time_base.hh"

namespace tidemarrow::db {
namespace {

// Fills from the right, lowest four bits last, and keeps the leading zeros: 0x2a gives fourteen
// zeros and then "2a".
std::string hex16(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[v & 0xf];
    v >>= 4;
  }
  return out;
}

// The cut a version names; nothing for text that is not a version.
std::optional<ZonedMs> cut_of(std::string_view version) {
  // Only the part before the first colon is read here; a wrong hash shows up later, when
  // check_row_versions compares the whole text.
  const std::size_t colon = version.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::int64_t cut = 0;
  const char* first = version.data();
  const char* last = version.data() + colon;
  const auto [end, ec] = std::from_chars(first, last, cut);
  // The number must reach right up to the colon: "1700:ab" gives 1700, while "17x:ab" stops at the
  // x and gives nothing.
  if (ec != std::errc() || end != last) return std::nullopt;
  return ZonedMs(cut);
}

// Sorts a copy of the pointers, so neither the caller's list nor the order the database returns
// rows in affects the hash.
std::vector<const Slot*> by_id(const std::vector<const Slot*>& slots) {
  std::vector<const Slot*> ordered = slots;
  std::sort(ordered.begin(), ordered.end(), [](const Slot* a, const Slot* b) { return a->id < b->id; });
  return ordered;
}

std::string version_text(ZonedMs cut_ms, std::uint64_t hash) {
  return std::to_string(cut_ms.ms()) + ":" + hex16(hash);
}

// The bytes FieldsHash takes in for the same calls, in the same order.
class FieldsBytes {
 public:
  void text(std::string_view s) {
    // The length goes first so that neighbouring texts can't run together: "ab", "c" and "a", "bc"
    // give different bytes.
    integer(static_cast<std::int64_t>(s.size()));
    bytes_.append(s);
  }
  void integer(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    // The byte order is fixed by the shifts, not by the machine: 258 is stored as 2, 1 and six
    // zeros.
    char little_end_first[8];
    for (char& c : little_end_first) {
      c = static_cast<char>(u & 0xff);
      u >>= 8;
    }
    bytes_.append(little_end_first, sizeof little_end_first);
  }
  void reserve(std::size_t n) { bytes_.reserve(n); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// What FieldsHash gives for a row's slots (ordered by id).
template <class Sink>
void feed_row(Sink& sink, const std::vector<const Slot*>& ordered) {
  // An empty row still feeds its count of 0, so it has a proper version too.
  sink.integer(static_cast<std::int64_t>(ordered.size()));
  for (const Slot* s : ordered) feed_slot_fields(sink, *s);
}

}  // namespace

std::string row_version(ZonedMs cut_ms, const std::vector<const Slot*>& slots) {
  // Whoever may write a row may read its version anyway: a digest will do.
  FieldsHash h;
  feed_row(h, by_id(slots));
  return version_text(cut_ms, h.value());
}

std::array<std::string, 2> row_versions(ZonedMs cut_ms, const std::vector<const Slot*>& first,
                                        const std::vector<const Slot*>& second) {
  // Twenty fields, a length before each text: a few hundred bytes a slot.
  constexpr std::size_t kBytesPerSlot = 320;
  FieldsBytes a;
  FieldsBytes b;
  a.reserve(first.size() * kBytesPerSlot);
  b.reserve(second.size() * kBytesPerSlot);
  feed_row(a, by_id(first));
  feed_row(b, by_id(second));
  // FieldsHash over each row's bytes, the two side by side while both last.
  std::uint64_t ha = FieldsHash().value();
  std::uint64_t hb = ha;
  // Read as unsigned: a signed byte above 127 would be sign-extended and flip the high bits of the
  // hash.
  const auto* pa = reinterpret_cast<const unsigned char*>(a.bytes().data());
  const auto* pb = reinterpret_cast<const unsigned char*>(b.bytes().data());
  const std::size_t na = a.bytes().size();
  const std::size_t nb = b.bytes().size();
  const std::size_t both = std::min(na, nb);
  std::size_t i = 0;
  for (; i < both; ++i) {
    ha = (ha ^ pa[i]) * FieldsHash::kPrime;
    hb = (hb ^ pb[i]) * FieldsHash::kPrime;
  }
  // At most one of these two loops runs: with 8 and 328 bytes the shared loop takes 8 and the
  // second row's loop the other 320.
  for (std::size_t k = i; k < na; ++k) ha = (ha ^ pa[k]) * FieldsHash::kPrime;
  for (std::size_t k = i; k < nb; ++k) hb = (hb ^ pb[k]) * FieldsHash::kPrime;
  return {version_text(cut_ms, ha), version_text(cut_ms, hb)};
}

void set_row_versions(std::vector<PersonRow>& rows, const std::vector<Slot>& slots, ZonedMs cut_ms) {
  // The keys and pointers look into `slots`, which must stay unchanged while the map is in use.
  std::unordered_map<std::string_view, std::vector<const Slot*>> by_row;
  for (const Slot& s : slots) by_row[s.row_id].push_back(&s);
  for (PersonRow& r : rows) {
    const auto found = by_row.find(r.id);
    // A row with no slots gets the version of an empty list, the same one stored_row_version works
    // out when its query finds nothing.
    r.version = row_version(cut_ms, found == by_row.end() ? std::vector<const Slot*>{} : found->second);
  }
}

Result<std::string> stored_row_version(Connection& conn, std::string_view row_id, ZonedMs cut_ms) {
  // A slot ending exactly at the cut counts as shown. No ORDER BY is needed, as row_version sorts
  // by id.
  TRY_ASSIGN(Statement stmt, conn.prepare_cached("SELECT * FROM slots WHERE row_id = ?1 AND end_at >= ?2"));
  TRY(stmt.bind_all(row_id, stored_time_text(cut_ms)));
  TRY_ASSIGN(const std::vector<Slot> stored, collect_slots(stmt));
  std::vector<const Slot*> shown;
  shown.reserve(stored.size());
  for (const Slot& s : stored) shown.push_back(&s);
  return row_version(cut_ms, shown);
}

Status check_row_versions(Connection& conn, const std::vector<std::string>& touched,
                          const std::vector<RowVersion>& based_on) {
  std::unordered_map<std::string_view, std::string_view> sent;
  // If a row is listed twice, emplace keeps the first version and ignores the later one.
  for (const RowVersion& v : based_on) sent.emplace(v.row_id, v.version);
  std::unordered_set<std::string_view> seen;
  for (const std::string& row : touched) {
    if (row.empty() || !seen.insert(row).second) continue;
    const auto found = sent.find(row);
    if (found == sent.end()) return make_error(std::string(kTimelineChangedMeanwhile));
    const std::optional<ZonedMs> cut = cut_of(found->second);
    if (!cut) return make_error(std::string(kTimelineChangedMeanwhile));
    TRY_ASSIGN(const std::string stored, stored_row_version(conn, row, *cut));
    // Compared as text, so a cut spelt differently, such as "007" for 7, is refused even when the
    // hash agrees.
    if (stored != found->second) return make_error(std::string(kTimelineChangedMeanwhile));
  }
  return {};
}

Result<std::vector<std::string>> stored_rows_of_slots(Connection& conn, const std::vector<std::string>& slot_ids) {
  std::vector<std::string> rows;
  for (const std::string& id : slot_ids) {
    // COALESCE turns a null row into empty text, so a slot without a row and an id that isn't
    // stored are both passed over below. Two slots of one row list it twice, which
    // check_row_versions allows for.
    TRY_ASSIGN(const std::optional<std::string> row,
               conn.query_optional("SELECT COALESCE(row_id, '') FROM slots WHERE id = ?1",
                                   [](const Statement& r) { return r.text(0); }, id));
    if (row && !row->empty()) rows.push_back(*row);
  }
  return rows;
}

}  // namespace tidemarrow::db
