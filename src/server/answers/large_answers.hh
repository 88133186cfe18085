#pragma once
// What the command service does about large answers, behind one interface.
// A timeline answer runs to megabytes of JSON, and a team's pages ask for
// it at the same moment (a page load after an edit): built, held and sent
// once per client, those answers would make the service's memory grow with
// the number of clients, and sent as they are they would cost the network
// ten times what they need. So:
// - calls answered in the dispatcher's own step take turns at building
//   their answers (`answer_gate.hh`), so that a burst of readers never
//   holds many half-written answers at once;
// - before its turn ends, a large answer gives way to an equal one that is
//   being sent (`shared_bodies.hh`), and the memory of the dropped copy goes
//   back to the system at once (`heap_release.hh`);
// - a large answer goes out compressed when the client accepts it
//   (`reply_encoding.hh`), its compressed form made once and shared the
//   same way, and is written from where it lies, never copied whole; an
//   answer that repeats the rows of earlier ones is compressed only where
//   it changed, joined with the pieces kept for the rest
//   (`stretch_packing.hh`);
// - after a large reply the heap is trimmed once the service's own memory
//   has grown.
//
//   LargeAnswers answers;
//   dispatch::Reply reply = answers.build(in_step, [&] { return dispatcher.call_and_wait(…); });
//   OutgoingBody body = answers.body_for(reply_for(std::move(reply)), accepted_encodings);
//
// The command route builds through it, the HTTP route sends through it, and
// the connection keeper reports each request's reply size to `after_reply`.
// Thread-safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/reply.hh"
#include "server/answers/answer_gate.hh"
#include "server/answers/shared_bodies.hh"
#include "server/reply_mapping.hh"

namespace tidemarrow::server {

// Answers larger than this are shared between the replies sending them.
inline constexpr std::size_t kShareAboveBytes = 64 * 1024;

// A reply's body as it goes out.
struct OutgoingBody {
  // "gzip" or "zstd"; nullopt when the body goes as it is.
  std::optional<std::string_view> content_encoding;
  // A small body, whole.
  std::string whole;
  // A large one: `pieces` in turn, lying in what `keep` holds, which lives
  // until the last of them is written. Set only for a large body.
  std::vector<std::string_view> pieces;
  std::shared_ptr<const void> keep;
  // Of what `pieces` lie in, what may go once the pieces before
  // `pieces_end` are written, in the order of the pieces. An answer kept no
  // more (a team-wide change came while it was being sent) then gives back
  // each row's text as it goes out, not once the whole reply has, and a
  // crowd of readers caught by the change holds the old rows beside the new
  // ones only as long as each still needs them.
  struct LetGo {
    std::size_t pieces_end = 0;
    std::shared_ptr<const void> keeper;
  };
  std::vector<LetGo> let_go;

  bool streamed() const { return keep != nullptr; }
};

class LargeAnswers {
 public:
  LargeAnswers();
  LargeAnswers(const LargeAnswers&) = delete;
  LargeAnswers& operator=(const LargeAnswers&) = delete;

  // Runs a command's call. One answered in the dispatcher's step
  // (`answered_in_step`) waits for a turn first; a large result comes back
  // as a shared text (`JsonText::shared`), the one being sent already when
  // it holds the same bytes, before the turn ends.
  dispatch::Reply build(bool answered_in_step, const std::function<dispatch::Reply()>& call);

  // The body of a command's reply under the request's Accept-Encoding
  // (nullopt when it sent none). A refusal, and any small body, goes whole.
  OutgoingBody body_for(HttpReply reply, std::optional<std::string_view> accept_encoding);

  // After a request's reply of `bytes_sent` bytes is out and the request is
  // gone: a large one may have freed a team's worth of records and text.
  static void after_reply(std::uint64_t bytes_sent);

 private:
  AnswerGate gate_;
  SharedBodies bodies_;
};

}  // namespace tidemarrow::server
