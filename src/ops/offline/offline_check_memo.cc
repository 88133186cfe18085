#include "ops/offline/offline_check_memo.hh"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include <date/tz.h>

#include "store/sql/row_collect.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {
namespace {

// Length-prefixed fields, so that no two different inputs read the same.
// Small fields are gathered and digested in chunks: a field at a time
// would cost a call each.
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

// The calendar as the checks of one start read it, person by person: at a
// start it holds exactly the settings of the stored people, so the people
// listed are all that it can hold.
void add_calendar(Fingerprint& f, const TeamCalendar& cal, const std::vector<std::string>& people) {
  f.text("calendar 1");
  f.text(date::get_tzdb().version);
  f.text(cal.app_zone().name());
  f.integer(cal.work_weekends() ? 1 : 0);
  f.integer(cal.skip_holidays() ? 1 : 0);
  const TeamHolidays* holidays = cal.team_holidays();
  f.integer(holidays != nullptr ? 1 : 0);
  if (holidays != nullptr) f.text(serialize_team_holidays(*holidays));
  f.integer(static_cast<std::int64_t>(people.size()));
  for (const std::string& person : people) {
    f.text(person);
    const std::optional<Zone> zone = cal.person_zone(person);
    f.integer(zone ? 1 : 0);
    if (zone) f.text(zone->name());
    const std::vector<DayAnchor>* anchors = cal.day_anchors(person);
    f.integer(anchors != nullptr ? static_cast<std::int64_t>(anchors->size()) : 0);
    if (anchors == nullptr) continue;
    for (const DayAnchor& a : *anchors) {
      f.integer(a.from_ms.ms());
      f.integer(a.offset_ms.ms());
    }
  }
}

}  // namespace

Result<std::string> start_calendar_digest(Connection& conn) {
  TRY_ASSIGN(const std::vector<std::string> people,
             query_rows(conn, "SELECT id FROM assignees ORDER BY id", RowPolicy::Stop,
                        [](const Statement& row) { return row.text(0); }));
  Fingerprint f;
  add_calendar(f, conn.calendar(), people);
  return f.hex();
}

std::string day_start_check_inputs(std::string_view calendar, ZonedMs from_ms, const OfflineTemplate& windows) {
  if (calendar.empty()) return {};
  Fingerprint f;
  // The tags name what the checks do: a program whose check does otherwise
  // must change its tag, or it would pass over rows an earlier one found in
  // order by other rules.
  f.text("offline relay 3");
  f.text(calendar);
  f.integer(from_ms.ms());
  f.integer(static_cast<std::int64_t>(windows.size()));
  for (const OfflineWindow& w : windows) {
    f.integer(w.offset_ms.ms());
    f.integer(w.length_ms.ms());
  }
  return f.hex();
}

std::string eight_hour_check_inputs(std::string_view calendar, ZonedMs from_ms,
                                    const std::optional<std::string>& owner) {
  if (calendar.empty()) return {};
  Fingerprint f;
  f.text("eight hours 1");
  f.text(calendar);
  f.integer(from_ms.ms());
  f.integer(owner ? 1 : 0);
  if (owner) f.text(*owner);
  return f.hex();
}

}  // namespace tidemarrow::db
