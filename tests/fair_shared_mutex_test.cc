#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "base/fair_shared_mutex.hh"

namespace tidemarrow {
namespace {

// Spins until a new reader is refused (a writer has queued), or gives up after a
// bounded number of turns; no clock is read.
bool wait_until_writer_queued(FairSharedMutex& m) {
  for (int turn = 0; turn < 10'000'000; ++turn) {
    if (!m.try_lock_shared()) return true;
    m.unlock_shared();
    std::this_thread::yield();
  }
  return false;
}

TEST(FairSharedMutex, ReadersShareAndAWriterIsAlone) {
  FairSharedMutex m;
  m.lock_shared();
  EXPECT_TRUE(m.try_lock_shared());
  EXPECT_FALSE(m.try_lock());
  m.unlock_shared();
  m.unlock_shared();

  m.lock();
  EXPECT_FALSE(m.try_lock_shared());
  EXPECT_FALSE(m.try_lock());
  m.unlock();
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

// A writer that waits for the readers inside keeps later readers out, so a
// steady stream of reads cannot starve it; once it is done they come in.
TEST(FairSharedMutex, AWaitingWriterGoesBeforeLaterReaders) {
  FairSharedMutex m;
  m.lock_shared();
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    std::unique_lock held(m);
    wrote = true;
  });
  ASSERT_TRUE(wait_until_writer_queued(m));
  EXPECT_FALSE(m.try_lock_shared());
  // A reader that comes now waits behind the writer: while the first reader
  // stays inside for a good many turns, it does not get in.
  std::atomic<bool> reader_in{false};
  std::atomic<bool> reader_after_write{false};
  std::thread reader([&] {
    std::shared_lock held(m);
    reader_after_write = wrote.load();
    reader_in = true;
  });
  for (int turn = 0; turn < 100'000 && !reader_in.load(); ++turn) std::this_thread::yield();
  EXPECT_FALSE(reader_in.load());
  EXPECT_FALSE(wrote.load());
  m.unlock_shared();
  writer.join();
  reader.join();
  EXPECT_TRUE(wrote.load());
  EXPECT_TRUE(reader_after_write.load());
  EXPECT_TRUE(m.try_lock_shared());
  m.unlock_shared();
}

// Readers and writers in many threads: the writers' counts add up (no two
// were inside at once) and no reader saw a writer inside.
TEST(FairSharedMutex, WritersExcludeEveryoneUnderContention) {
  FairSharedMutex m;
  int counter = 0;
  std::atomic<int> writers_inside{0};
  std::atomic<bool> reader_saw_writer{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        std::unique_lock held(m);
        ++writers_inside;
        ++counter;
        --writers_inside;
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        std::shared_lock held(m);
        if (writers_inside.load() != 0) reader_saw_writer = true;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 6000);
  EXPECT_FALSE(reader_saw_writer.load());
}

}  // namespace
}  // namespace tidemarrow
