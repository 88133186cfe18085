#pragma once
// How many calls build their answer at once. A timeline answer is written
// whole, megabytes of JSON, before any of it is sent; reads of a settled
// timeline run side by side, so 32 clients reading together had 32 answers
// half-written at the same moment (near thirty times the snapshot's size
// at the peak). Through the gate one is built at a time; the others wait
// their turn, which costs them little next to sending the answer. With one
// turn, a burst of readers holds the answers being sent and one more; a
// second turn let a second answer be built beside it, a whole snapshot's
// size more at the peak, for no gain when the readers' answers are equal
// (as they are, one viewer's answers between two writes).
//
//   AnswerGate gate(kAnswersBuiltAtOnce);
//   { AnswerGate::Pass pass = gate.enter(); ... the call ... }
//
// Only calls answered in the dispatcher's own step pass through it (the
// backend says which): an asynchronous command may wait on the network for
// a long time, and must not hold a turn meanwhile.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tidemarrow::server {

inline constexpr std::size_t kAnswersBuiltAtOnce = 1;

class AnswerGate {
 public:
  explicit AnswerGate(std::size_t at_once) : free_(at_once == 0 ? 1 : at_once) {}
  AnswerGate(const AnswerGate&) = delete;
  AnswerGate& operator=(const AnswerGate&) = delete;

  // A turn, given back when it goes.
  class Pass {
   public:
    explicit Pass(AnswerGate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (gate_ != nullptr) gate_->leave();
    }

   private:
    AnswerGate* gate_;
  };

  // Waits for a turn.
  Pass enter();

 private:
  void leave();

  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t free_;
};

}  // namespace tidemarrow::server
