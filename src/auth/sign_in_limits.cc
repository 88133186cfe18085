/*
 * Decides from three tables of failure counters whether a sign-in attempt may go on. admit builds
 * the keys and reads the clock before it takes the mutex, asks blocked about the tables, and lets
 * count_failure add to them only when none objects. succeeded rebuilds the same keys to undo that,
 * so one attempt must pass equal SignInKeys to both. The private helpers take no lock themselves
 * and rely on the caller holding mutex_.
 */
#include "auth/sign_in_limits.hh"

#include <algorithm>
#include <chrono>
#include <string>

#include "auth/passwords.hh"

namespace tidemarrow {

std::int64_t SignInLimiter::steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SignInLimiter::SignInLimiter(Clock clock, SignInLimitRules rules) : clock_(std::move(clock)), rules_(rules) {}

namespace {

constexpr std::size_t kLongestKeptKey = 256;

// A typed login can be megabytes long: a long key is kept as its digest,
// so the tables stay small whatever is typed.
std::string kept_key(std::string_view key) {
  if (key.size() <= kLongestKeptKey) return std::string(key);
  return "sha256:" + hash_password("", key);
}

// The address and the login in one key; the address's length in front
// keeps two different pairs from ever spelling the same key.
std::string pair_key(std::string_view client, std::string_view login) {
  // The pair "ab" and "c" gives 2:abc, while "a" and "bc" gives 1:abc.
  std::string key = std::to_string(client.size());
  key += ':';
  key += client;
  key += login;
  return kept_key(key);
}

}  // namespace

bool SignInLimiter::blocked(Table& table, std::string_view key, std::int64_t now, Lockout lockout) {
  const auto it = table.find(key);
  if (it == table.end()) return false;
  const Failures& f = it->second;
  const std::int64_t since = now - f.last_ms;
  // Tested ahead of the lockout, since this is what ends one. The erase invalidates f, so nothing
  // may read it afterwards.
  if (since >= rules_.forget_after_ms) {
    table.erase(it);
    return false;
  }
  if (lockout == Lockout::Applies && f.count >= rules_.lockout_failures) return true;
  if (f.count < rules_.free_failures) return false;
  // With the default rules 5 failures give 1000 ms, 8 give 8000 ms, and 11 give 64000 ms, cut to
  // 60000. A login's count can go on growing, so the limit of 30 keeps the shift within 64 bits.
  const int doublings = std::min(f.count - rules_.free_failures, 30);
  const std::int64_t delay = std::min(rules_.first_delay_ms << doublings, rules_.max_delay_ms);
  return since < delay;
}

void SignInLimiter::make_room(Table& table, std::int64_t now) {
  if (table.size() < rules_.max_tracked) return;
  std::erase_if(table, [&](const auto& entry) { return now - entry.second.last_ms >= rules_.forget_after_ms; });
  while (table.size() >= rules_.max_tracked) {
    const auto oldest = std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
      return a.second.last_ms < b.second.last_ms;
    });
    table.erase(oldest);
  }
}

void SignInLimiter::count_failure(Table& table, std::string_view key, std::int64_t now) {
  auto it = table.find(key);
  if (it == table.end()) {
    // Room is made before inserting: the new entry starts with last_ms 0 and would otherwise be
    // taken for the oldest and dropped.
    make_room(table, now);
    it = table.emplace(std::string(key), Failures{}).first;
  }
  ++it->second.count;
  it->second.last_ms = now;
}

bool SignInLimiter::admit(const SignInKeys& keys) {
  const std::string login = kept_key(keys.login);
  const std::string client = kept_key(keys.client);
  const std::string pair = pair_key(client, login);
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  const bool client_known = !client.empty();
  // All are looked at (and forgotten counters dropped) before any counts.
  const bool login_blocked = blocked(by_login_, login, now, Lockout::DelayOnly);
  const bool pair_blocked = blocked(by_pair_, pair, now, Lockout::Applies);
  const bool client_blocked = client_known && blocked(by_client_, client, now, Lockout::Applies);
  // A refused attempt changes no count and no last_ms, so retrying during a delay or lockout does
  // not prolong it.
  if (login_blocked || pair_blocked || client_blocked) return false;
  count_failure(by_login_, login, now);
  count_failure(by_pair_, pair, now);
  if (client_known) count_failure(by_client_, client, now);
  return true;
}

void SignInLimiter::succeeded(const SignInKeys& keys) {
  const std::string login = kept_key(keys.login);
  const std::string client = kept_key(keys.client);
  const std::string pair = pair_key(client, login);
  std::lock_guard lock(mutex_);
  by_login_.erase(login);
  by_pair_.erase(pair);
  if (client.empty()) return;
  const auto it = by_client_.find(client);
  if (it == by_client_.end()) return;
  // Only this attempt is taken back: an address at 4 drops to 3 and keeps its last_ms.
  if (--it->second.count <= 0) by_client_.erase(it);
}

}  // namespace tidemarrow
