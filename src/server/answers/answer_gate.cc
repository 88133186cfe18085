/*
 * Counts free turns under a mutex: entering blocks until one is free, and leaving wakes one
 * waiter.
 */
#include "server/answers/answer_gate.hh"

namespace tidemarrow::server {

AnswerGate::Pass AnswerGate::enter() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return free_ > 0; });
  --free_;
  return Pass(this);
}

void AnswerGate::leave() {
  {
    const std::lock_guard lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

}  // namespace tidemarrow::server
