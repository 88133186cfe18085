/*
 * Lets equal reply texts and their compressed forms share memory. Both lookups hold weak pointers,
 * so the callers' references keep a copy alive. A body from share is compressed under its own
 * lock, leaving other bodies free.
 */
#include "server/shared_bodies.hh"

#include <functional>
#include <vector>

namespace tidemarrow::server {

Result<std::shared_ptr<const std::string>> SharedBody::packed(ReplyEncoding encoding, std::string_view opening,
                                                              std::string_view closing) const {
  // Held while compressing: a second caller would only make the same bytes.
  const std::lock_guard lock(packing_);
  auto key = std::make_tuple(encoding, std::string(opening), std::string(closing));
  // A new key starts with an empty pointer, and a failed encoding leaves it so: the next call
  // tries again.
  std::weak_ptr<const std::string>& kept = packed_[key];
  if (std::shared_ptr<const std::string> ready = kept.lock()) return ready;
  TRY_ASSIGN(std::string bytes, encode_reply(encoding, {opening, text_, closing}));
  auto made = std::make_shared<const std::string>(std::move(bytes));
  kept = made;
  return made;
}

std::shared_ptr<const SharedBody> SharedBodies::share(std::string text) {
  const std::pair<std::size_t, std::size_t> key{text.size(), std::hash<std::string_view>{}(text)};
  std::vector<std::shared_ptr<const SharedBody>> candidates;
  {
    const std::lock_guard lock(mutex_);
    for (auto it = live_.begin(); it != live_.end();) {
      // The strong reference keeps a candidate alive while it is compared after the lock is
      // released.
      std::shared_ptr<const SharedBody> body = it->second.lock();
      if (!body) {
        it = live_.erase(it);
        continue;
      }
      if (it->first == key) candidates.push_back(std::move(body));
      ++it;
    }
  }
  // Compared outside the lock: a body is never changed once made.
  for (std::shared_ptr<const SharedBody>& body : candidates) {
    if (body->text() == text) return std::move(body);
  }
  // Two threads that both found no match each add an equal body; the multimap holds both.
  auto made = std::make_shared<const SharedBody>(std::move(text));
  const std::lock_guard lock(mutex_);
  live_.emplace(key, made);
  return made;
}

std::size_t SharedBodies::live() const {
  const std::lock_guard lock(mutex_);
  std::size_t count = 0;
  // Expired entries stay until the next share sweeps them, so they are not counted.
  for (const auto& [key, body] : live_) count += body.expired() ? 0 : 1;
  return count;
}

}  // namespace tidemarrow::server
