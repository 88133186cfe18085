#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <thread>

#include "shell/main_thread.hh"

namespace tidemarrow::shell {
namespace {

// Runs the main loop's pending work until `done` is set.
void iterate_until(const std::atomic<bool>& done) {
  while (!done) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainThreadCalls, WorkFromAnotherThreadRunsOnTheMainThread) {
  mark_main_thread();
  MainThreadCalls calls("No main window");
  std::atomic<bool> finished{false};
  std::thread::id ran_on;
  Status answer = make_error("not run");
  std::thread worker([&] {
    EXPECT_FALSE(on_main_thread());
    answer = calls.call([&]() -> Status {
      ran_on = std::this_thread::get_id();
      return {};
    });
    finished = true;
  });
  iterate_until(finished);
  worker.join();
  EXPECT_TRUE(answer.ok()) << answer.error_text();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // On the main thread itself the work runs at once.
  EXPECT_TRUE(calls.call([] { return Status{}; }).ok());
}

TEST(MainThreadCalls, ClosingAnswersWaitingAndLaterCalls) {
  mark_main_thread();
  MainThreadCalls calls("No main window");
  std::atomic<bool> ran{false};
  Status answer;
  std::thread worker([&] {
    answer = calls.call([&]() -> Status {
      ran = true;
      return {};
    });
  });
  // The worker's job is queued once the main context has something pending.
  while (!g_main_context_pending(nullptr)) std::this_thread::yield();
  calls.close();
  worker.join();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error_text(), "No main window");
  // The queued job finds its call answered and does not run.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(ran);
  Status later = calls.call([] { return Status{}; });
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error_text(), "No main window");
}

}  // namespace
}  // namespace tidemarrow::shell
