#include "server/answers/shared_bodies.hh"

#include <vector>

namespace tidemarrow::server {

void SharedBodies::prune() {
  for (auto it = by_address_.begin(); it != by_address_.end();) {
    if (!it->second->text.expired()) {
      ++it;
      continue;
    }
    const auto [from, to] = by_size_.equal_range(it->second->size);
    for (auto c = from; c != to; ++c) {
      if (c->second == it->first) {
        by_size_.erase(c);
        break;
      }
    }
    it = by_address_.erase(it);
  }
}

SharedText SharedBodies::share(SharedText text) {
  if (!text) return text;
  // Held only here: the call wrote this text for itself.
  const bool own = text.use_count() == 1;
  if (!own) {
    const std::lock_guard lock(mutex_);
    prune();
    std::shared_ptr<Entry>& entry = by_address_[text.get()];
    if (!entry) {
      entry = std::make_shared<Entry>();
      entry->text = text;
      entry->held_elsewhere = true;
    }
    return text;
  }

  const std::size_t size = text->size();
  std::vector<SharedText> candidates;
  {
    const std::lock_guard lock(mutex_);
    prune();
    const auto [from, to] = by_size_.equal_range(size);
    for (auto it = from; it != to; ++it) {
      if (SharedText live = by_address_.at(it->second)->text.lock()) candidates.push_back(std::move(live));
    }
  }
  // Compared outside the lock: a text is never changed once shared. Texts
  // that differ part early; reading two equal ones through costs less than
  // a hash of one.
  for (SharedText& live : candidates) {
    if (live->same_bytes(*text)) return std::move(live);
  }
  const std::lock_guard lock(mutex_);
  prune();
  auto entry = std::make_shared<Entry>();
  entry->text = text;
  entry->size = size;
  by_address_[text.get()] = std::move(entry);
  by_size_.emplace(size, text.get());
  return text;
}

std::shared_ptr<SharedBodies::Entry> SharedBodies::entry_of(const SharedText& text) {
  const std::lock_guard lock(mutex_);
  prune();
  std::shared_ptr<Entry>& entry = by_address_[text.get()];
  if (!entry) {
    // Not handed in through `share`: known from now on, like a call's own.
    entry = std::make_shared<Entry>();
    entry->text = text;
    entry->size = text->size();
    by_size_.emplace(entry->size, text.get());
  }
  return entry;
}

Result<SharedBytes> SharedBodies::packed(const SharedText& text, ReplyEncoding encoding, std::string_view opening,
                                        std::string_view closing, const RecurringStretches* stretches) {
  const std::shared_ptr<Entry> entry = entry_of(text);
  // Held while compressing: a second caller would only make the same bytes.
  const std::lock_guard lock(entry->packing);
  PackingKey key = std::make_tuple(encoding, std::string(opening), std::string(closing));
  std::weak_ptr<const SpannedText>& made_before = entry->packed[key];
  if (SharedBytes ready = made_before.lock()) return ready;
  SharedBytes made;
  if (stretches != nullptr && !stretches->empty()) {
    TRY_ASSIGN(SpannedText body, stretch_packer_.pack(encoding, opening, *text, *stretches, closing));
    made = std::make_shared<const SpannedText>(std::move(body));
  } else {
    std::vector<std::string_view> whole{opening};
    whole.insert(whole.end(), text->spans().begin(), text->spans().end());
    whole.push_back(closing);
    TRY_ASSIGN(std::string body, encode_reply(encoding, whole));
    made = std::make_shared<const SpannedText>(std::move(body));
  }
  made_before = made;
  if (entry->held_elsewhere) entry->kept[std::move(key)] = made;
  return made;
}

void SharedBodies::forget_unheld() {
  // Destroyed outside the lock: the last compressed forms of a text may be
  // megabytes.
  std::vector<std::shared_ptr<Entry>> gone;
  const std::lock_guard lock(mutex_);
  for (const auto& [address, entry] : by_address_) {
    if (entry->text.expired()) gone.push_back(entry);
  }
  prune();
}

std::size_t SharedBodies::live() const {
  const std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [address, entry] : by_address_) count += entry->text.expired() ? 0 : 1;
  return count;
}

}  // namespace tidemarrow::server
