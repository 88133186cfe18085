/*
 * Counts finished tasks in an atomic declared outside the pool's block, so the pool's destructor
 * has returned before the count is read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "app/dispatch/worker_pool.hh"

namespace tidemarrow::dispatch {
namespace {

TEST(WorkerPool, RunsEveryQueuedTaskBeforeItIsDestroyed) {
  std::atomic<int> done{0};
  {
    WorkerPool pool(3);
    EXPECT_EQ(pool.thread_count(), 3u);
    for (int i = 0; i < 500; ++i) pool.post([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 500);
}

TEST(WorkerPool, ATaskThatThrowsDoesNotStopItsThread) {
  std::atomic<int> done{0};
  {
    WorkerPool pool(0);  // at least one thread
    EXPECT_EQ(pool.thread_count(), 1u);
    // Posted first to the only thread, so the count reaches 1 only if that thread outlives the
    // throw.
    pool.post([] { throw std::runtime_error("task failed"); });
    pool.post([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 1);
}

}  // namespace
}  // namespace tidemarrow::dispatch
