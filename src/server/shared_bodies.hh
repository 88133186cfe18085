#pragma once
// One copy of a large reply for every client it is going to at once. When
// a team's clients all read the timeline together (a page load after an
// edit, say), each call writes the same megabytes of JSON for the same
// viewer and versions; holding one copy per client while it is being sent
// makes the service's memory grow with the number of clients. So a large
// result's text is handed in here once it is written: an equal text that
// is still being sent takes its place (byte for byte equal: nothing else
// could tell two viewers' answers apart safely), and the compressed form of
// it is made once and shared the same way.
//
//   SharedBodies bodies;
//   std::shared_ptr<const SharedBody> body = bodies.share(std::move(text));
//   Result<std::shared_ptr<const std::string>> packed = body->packed(encoding, opening, closing);
//
// Nothing is kept for later: a body lives while some reply holds it, and is
// forgotten once the last one is sent.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.hh"
#include "server/reply_encoding.hh"

namespace tidemarrow::server {

class SharedBody {
 public:
  explicit SharedBody(std::string text) : text_(std::move(text)) {}
  SharedBody(const SharedBody&) = delete;
  SharedBody& operator=(const SharedBody&) = delete;

  const std::string& text() const { return text_; }

  // `opening`, the text and `closing` compressed as one stream with
  // `encoding` (not Identity). Made once while anyone still holds it:
  // callers asking at the same time wait for the one making it. The framing
  // of a reply is fixed per status, so it is part of the key.
  Result<std::shared_ptr<const std::string>> packed(ReplyEncoding encoding, std::string_view opening,
                                                    std::string_view closing) const;

 private:
  const std::string text_;
  mutable std::mutex packing_;
  mutable std::map<std::tuple<ReplyEncoding, std::string, std::string>, std::weak_ptr<const std::string>> packed_;
};

class SharedBodies {
 public:
  // The body of `text`: one being sent already when it holds the same
  // bytes, else a new one made of `text`.
  std::shared_ptr<const SharedBody> share(std::string text);

  // The bodies being sent now (for tests).
  std::size_t live() const;

 private:
  mutable std::mutex mutex_;
  // By size and hash; equal keys are compared byte for byte.
  std::multimap<std::pair<std::size_t, std::size_t>, std::weak_ptr<const SharedBody>> live_;
};

}  // namespace tidemarrow::server
