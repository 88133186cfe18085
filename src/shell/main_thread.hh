#pragma once
// Window work belongs to the main thread, where the GTK loop runs; other
// threads hand it over through these.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.hh"

namespace tidemarrow::shell {

// Records the calling thread as the main thread (once, at start).
void mark_main_thread();
bool on_main_thread();

// Runs `work` now when called on the main thread, else queues it to the
// main loop.
void run_on_main_thread(std::function<void()> work);
// Always queues it, also from the main thread (to run after the current
// handler).
void post_to_main_thread(std::function<void()> work);

// Calls that wait for their answer from the main thread. Once closed (the
// window is going), waiting calls and new ones answer `closed_text`, so no
// worker thread waits for a loop that no longer runs.
class MainThreadCalls {
 public:
  explicit MainThreadCalls(std::string closed_text);
  ~MainThreadCalls();
  MainThreadCalls(const MainThreadCalls&) = delete;
  MainThreadCalls& operator=(const MainThreadCalls&) = delete;

  Status call(std::function<Status()> work);
  // On the main thread only.
  void close();

 private:
  struct Job;
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tidemarrow::shell
