#include "server/answers/large_answers.hh"

#include <utility>

#include "server/answers/heap_release.hh"
#include "server/answers/reply_encoding.hh"

namespace tidemarrow::server {
namespace {

// What a large reply holds while it is being sent: once its last byte is
// written it lets go, and the bodies forget what nobody holds any more (a
// text the dispatcher no longer keeps, with its compressed forms).
class Sending {
 public:
  Sending(std::shared_ptr<const void> bytes, SharedBodies& bodies, std::shared_ptr<const std::string> trailer = nullptr)
      : bytes_(std::move(bytes)), trailer_(std::move(trailer)), bodies_(bodies) {}
  Sending(const Sending&) = delete;
  Sending& operator=(const Sending&) = delete;
  ~Sending() {
    bytes_.reset();
    bodies_.forget_unheld();
  }

 private:
  std::shared_ptr<const void> bytes_;
  std::shared_ptr<const std::string> trailer_;  // what the reply's closing lies in, when it is not a constant
  SharedBodies& bodies_;
};

}  // namespace

LargeAnswers::LargeAnswers() : gate_(kAnswersBuiltAtOnce) {}

dispatch::Reply LargeAnswers::build(bool answered_in_step, const std::function<dispatch::Reply()>& call) {
  std::optional<AnswerGate::Pass> turn;
  if (answered_in_step) turn.emplace(gate_.enter());
  dispatch::Reply reply = call();
  if (!reply.ok() || reply.value().size() <= kShareAboveBytes) return reply;
  // Before the turn ends: an answer equal to one being sent is dropped
  // here, and its memory handed back, not held beside it while the next
  // turns build theirs.
  dispatch::JsonText& json = reply.value();
  SharedText text = json.shared ? std::move(json.shared) : std::make_shared<const SpannedText>(std::move(json.text));
  json.text.clear();
  const SpannedText* written = text.get();
  json.shared = bodies_.share(std::move(text));
  if (json.shared.get() != written) release_freed_memory();
  return reply;
}

OutgoingBody LargeAnswers::body_for(HttpReply reply, std::optional<std::string_view> accept_encoding) {
  OutgoingBody out;
  const ReplyEncoding encoding = choose_reply_encoding(accept_encoding, reply.body_size());
  // A refusal's status makes the library look at the body: it stays whole,
  // and so does a small body.
  if (reply.body_size() <= kCompressAboveBytes || reply.status >= 400) {
    if (encoding != ReplyEncoding::Identity) {
      Result<std::string> packed = encode_reply(encoding, reply.spans());
      if (packed.ok()) {
        out.content_encoding = content_encoding_name(encoding);
        out.whole = std::move(packed).value();
        return out;
      }
    }
    out.whole = reply.body();
    return out;
  }
  if (encoding != ReplyEncoding::Identity) {
    Result<SharedBytes> packed =
        bodies_.packed(reply.text, encoding, reply.opening, reply.closing, reply.stretches.get());
    // Should compressing fail, the body goes out as it is. Once packed, the
    // text is let go: only the compressed bytes stay while they are sent.
    if (packed.ok()) {
      out.content_encoding = content_encoding_name(encoding);
      out.pieces = packed.value()->spans();
      out.keep = std::make_shared<Sending>(std::move(packed).value(), bodies_);
      return out;
    }
  }
  out.pieces = reply.spans();
  // A text made of its rows' texts: the reply holds each row's, not the
  // text, so that each can go once it is out. A text of one piece stays
  // held as it is, where an equal answer built meanwhile can find it.
  if (reply.text->held().size() > 1) {
    const std::size_t before = reply.opening.empty() ? 0 : 1;
    out.let_go.reserve(reply.text->held().size());
    for (const SpannedText::Held& held : reply.text->held()) {
      out.let_go.push_back(OutgoingBody::LetGo{before + held.spans_end, held.keeper});
    }
    out.keep = std::make_shared<Sending>(nullptr, bodies_, std::move(reply.trailer));
    return out;
  }
  out.keep = std::make_shared<Sending>(std::move(reply.text), bodies_, std::move(reply.trailer));
  return out;
}

void LargeAnswers::after_reply(std::uint64_t bytes_sent) {
  if (bytes_sent >= kReleaseAfterReplyBytes) release_freed_memory_if_grown();
}

}  // namespace tidemarrow::server
