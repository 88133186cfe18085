#include "timeline/db/offline_check_memo.hh"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include <date/tz.h>

#include "timeline/db/meta_keys.hh"
#include "timeline/db/slot_fields_digest.hh"
#include "timeline/types/team_holidays.hh"

namespace tidemarrow::db {
namespace {

// Length-prefixed fields, so that no two different inputs read the same.
class Fingerprint {
 public:
  Fingerprint() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1;
  }
  void text(std::string_view s) {
    integer(static_cast<std::int64_t>(s.size()));
    bytes(s.data(), s.size());
  }
  void integer(std::int64_t v) {
    std::array<unsigned char, 8> b{};
    auto u = static_cast<std::uint64_t>(v);
    for (unsigned char& c : b) {
      c = static_cast<unsigned char>(u & 0xff);
      u >>= 8;
    }
    bytes(b.data(), b.size());
  }
  // Empty when the digest could not be made: such a row is never skipped.
  std::string hex() {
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
  void bytes(const void* data, std::size_t size) {
    if (ok_ && EVP_DigestUpdate(ctx_.get(), data, size) != 1) ok_ = false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
  bool ok_ = false;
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

}  // namespace

std::string offline_relay_fingerprint(const TeamCalendar& cal, const std::vector<Slot>& stored, std::int64_t from_ms,
                                      const OfflineTemplate& windows) {
  Fingerprint f;
  f.text("offline relay 1");
  f.integer(from_ms);
  f.integer(static_cast<std::int64_t>(windows.size()));
  for (const OfflineWindow& w : windows) {
    f.integer(w.offset_ms);
    f.integer(w.length_ms);
  }
  add_calendar(f, cal, stored.empty() ? std::string() : stored.front().assignee_id);
  f.integer(static_cast<std::int64_t>(stored.size()));
  for (const Slot& s : stored) feed_slot_fields(f, s);
  return f.hex();
}

std::string offline_checked_key(std::string_view row_id) {
  return std::string(meta_key::kOfflineCheckedPrefix) + std::string(row_id);
}

}  // namespace tidemarrow::db
