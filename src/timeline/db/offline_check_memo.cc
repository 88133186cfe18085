#include "timeline/db/offline_check_memo.hh"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include <date/tz.h>

#include "timeline/db/meta_keys.hh"
#include "timeline/db/slot_queries.hh"
#include "timeline/db/slot_fields_digest.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {
namespace {

// Length-prefixed fields, so that no two different inputs read the same.
// Small fields are gathered and digested in chunks: a field at a time
// would cost a call each, a whole row at once a copy of the row.
class Fingerprint {
 public:
  Fingerprint() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1;
    pending_.reserve(kChunk);
  }
  void text(std::string_view s) {
    integer(static_cast<std::int64_t>(s.size()));
    if (s.size() >= kChunk) {
      flush();
      update(s);
      return;
    }
    if (pending_.size() + s.size() > kChunk) flush();
    pending_.append(s);
  }
  void integer(std::int64_t v) {
    std::array<char, 8> b{};
    auto u = static_cast<std::uint64_t>(v);
    for (char& c : b) {
      c = static_cast<char>(u & 0xff);
      u >>= 8;
    }
    if (pending_.size() + b.size() > kChunk) flush();
    pending_.append(b.data(), b.size());
  }
  // Empty when the digest could not be made: such a row is never skipped.
  std::string hex() {
    flush();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) != 1) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      out += kDigits[digest[i] >> 4];
      out += kDigits[digest[i] & 0xf];
    }
    return out;
  }

 private:
  static constexpr std::size_t kChunk = 16 * 1024;
  void flush() {
    update(pending_);
    pending_.clear();
  }
  void update(std::string_view bytes) {
    if (ok_ && !bytes.empty() && EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) ok_ = false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
  bool ok_ = false;
  std::string pending_;
};

// The calendar as the re-lay of `person`'s row reads it.
void add_calendar(Fingerprint& f, const TeamCalendar& cal, const std::string& person) {
  f.text(date::get_tzdb().version);
  f.text(cal.app_zone().name());
  f.integer(cal.work_weekends() ? 1 : 0);
  f.integer(cal.skip_holidays() ? 1 : 0);
  const TeamHolidays* holidays = cal.team_holidays();
  f.integer(holidays != nullptr ? 1 : 0);
  if (holidays != nullptr) f.text(serialize_team_holidays(*holidays));
  f.text(person);
  const std::optional<Zone> zone = cal.person_zone(person);
  f.integer(zone ? 1 : 0);
  if (zone) f.text(zone->name());
  const std::vector<DayAnchor> anchors = cal.day_anchors_of(person);
  f.integer(static_cast<std::int64_t>(anchors.size()));
  for (const DayAnchor& a : anchors) {
    f.integer(a.from_ms);
    f.integer(a.offset_ms);
  }
}

// The re-lay's own inputs and the calendar of the row's person (the first
// slot's), which come before the slots; their number comes after them, so
// that a row can be digested as it is read.
void add_relay_inputs(Fingerprint& f, const TeamCalendar& cal, std::string_view person, std::int64_t from_ms,
                      const OfflineTemplate& windows) {
  f.text("offline relay 2");
  f.integer(from_ms);
  f.integer(static_cast<std::int64_t>(windows.size()));
  for (const OfflineWindow& w : windows) {
    f.integer(w.offset_ms);
    f.integer(w.length_ms);
  }
  add_calendar(f, cal, std::string(person));
}

}  // namespace

std::string offline_relay_fingerprint(const TeamCalendar& cal, const std::vector<Slot>& stored, std::int64_t from_ms,
                                      const OfflineTemplate& windows) {
  Fingerprint f;
  add_relay_inputs(f, cal, stored.empty() ? std::string_view() : stored.front().assignee_id, from_ms, windows);
  for (const Slot& s : stored) feed_slot_fields(f, s);
  f.integer(static_cast<std::int64_t>(stored.size()));
  return f.hex();
}

Result<std::string> stored_offline_relay_fingerprint(Connection& conn, std::string_view row_id, std::int64_t from_ms,
                                                     const OfflineTemplate& windows,
                                                     const std::function<void(const SlotRowView&)>& also_read) {
  Fingerprint f;
  std::size_t count = 0;
  TRY(visit_slots_of_row(conn, row_id, [&](const SlotRowView& s) {
    if (count++ == 0) add_relay_inputs(f, conn.calendar(), s.assignee_id, from_ms, windows);
    feed_slot_fields(f, s);
    if (also_read) also_read(s);
  }));
  if (count == 0) add_relay_inputs(f, conn.calendar(), std::string_view(), from_ms, windows);
  f.integer(static_cast<std::int64_t>(count));
  return f.hex();
}

std::string offline_checked_key(std::string_view row_id) {
  return std::string(meta_key::kOfflineCheckedPrefix) + std::string(row_id);
}

}  // namespace tidemarrow::db
