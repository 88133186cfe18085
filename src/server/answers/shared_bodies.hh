#pragma once
// One copy of a large reply for every client it is going to at once. When
// a team's clients all read the timeline together (a page load after an
// edit, say), each call answers the same megabytes of JSON for the same
// viewer and versions; holding one copy per client while it is being sent
// makes the service's memory grow with the number of clients. So a large
// result's text is handed in here before it is sent:
// - a text the caller does not hold alone (the dispatcher keeps it, and
//   hands the same text to every call) is already the one copy: it is known
//   by its address, and nothing is read to find it again;
// - a text of its own, written for this call, gives way to an equal text
//   that is still being sent (byte for byte equal: nothing else could tell
//   two viewers' answers apart safely), and is dropped at once.
// The compressed form of a text is made once and shared the same way. It
// lives while a reply sends it, and, for a text the dispatcher keeps, while
// that text lives, so that reading an unchanged timeline again does not
// compress it again.
//
//   SharedBodies bodies;
//   std::shared_ptr<const SpannedText> text = bodies.share(std::move(written));
//   Result<std::shared_ptr<const SpannedText>> packed = bodies.packed(text, encoding, opening, closing);
//
// Nothing else is kept: a text and its compressed forms are forgotten once
// no reply sends them and nobody else holds the text.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "base/recurring_stretches.hh"
#include "base/result.hh"
#include "base/spanned_text.hh"
#include "server/answers/reply_encoding.hh"
#include "server/answers/stretch_packing.hh"

namespace tidemarrow::server {

// A text as it is sent: in the spans it is made of.
using SharedText = std::shared_ptr<const SpannedText>;
// A compressed form, in spans too (see stretch_packing.hh).
using SharedBytes = std::shared_ptr<const SpannedText>;

class SharedBodies {
 public:
  SharedBodies() = default;
  SharedBodies(const SharedBodies&) = delete;
  SharedBodies& operator=(const SharedBodies&) = delete;

  // The text to send for `text` (not null): one being sent already when it
  // holds the same bytes, else `text` itself.
  SharedText share(SharedText text);

  // `opening`, the text and `closing` compressed as one stream with
  // `encoding` (not Identity). Made once per text (callers asking at the
  // same time wait for the one making it); the framing of a reply is fixed
  // per status, so it is part of the key. `text` is one `share` answered.
  // With `stretches` (where the text repeats stretches of earlier texts),
  // it is made of the pieces kept for them (stretch_packing.hh).
  Result<SharedBytes> packed(const SharedText& text, ReplyEncoding encoding, std::string_view opening,
                            std::string_view closing, const RecurringStretches* stretches = nullptr);

  // Forgets the texts nobody holds any more, with their compressed forms.
  // Each reply that sent a shared text or compressed form calls it once it
  // has let go of its own.
  void forget_unheld();

  // The texts known now (for tests).
  std::size_t live() const;

 private:
  using PackingKey = std::tuple<ReplyEncoding, std::string, std::string>;
  struct Entry {
    std::weak_ptr<const SpannedText> text;
    // Whether the dispatcher (or someone else) held the text besides the
    // call: its compressed forms are then kept while it lives.
    bool held_elsewhere = false;
    // Where a call's own text is listed in `by_size_`.
    std::size_t size = 0;
    std::mutex packing;
    std::map<PackingKey, std::weak_ptr<const SpannedText>> packed;
    std::map<PackingKey, SharedBytes> kept;
  };

  // Forgets the entries whose text is gone. Under `mutex_`.
  void prune();
  std::shared_ptr<Entry> entry_of(const SharedText& text);

  StretchPacker stretch_packer_;
  mutable std::mutex mutex_;
  // By address: a text is never changed once shared, and its address is
  // not reused while the text lives.
  std::map<const SpannedText*, std::shared_ptr<Entry>> by_address_;
  // A call's own texts by size; texts of one size are compared byte for
  // byte.
  std::multimap<std::size_t, const SpannedText*> by_size_;
};

}  // namespace tidemarrow::server
