// The pool's loops: every index once, and the calling thread's work of its own meanwhile.
#include "host/audit/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qvzhost::audit {
namespace {

TEST(WorkerPool, EveryIndexOnceWithOrWithoutMeanwhile) {
  for (size_t threads : {1, 2, 8}) {
    WorkerPool pool(threads);
    for (size_t count : {0, 1, 2, 100, 1000}) {
      for (bool meanwhile : {false, true}) {
        std::vector<std::atomic<int>> done(count);
        bool ran = false;
        const auto work = [&](size_t thread, size_t i) {
          EXPECT_LT(thread, pool.Threads());
          ++done[i];
        };
        if (meanwhile)
          pool.ForEach(count, work, [&] { ran = true; });
        else
          pool.ForEach(count, work);
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(done[i], 1) << threads << " " << count << " " << i;
        EXPECT_EQ(ran, meanwhile);
      }
    }
  }
}

// The workers take indices while the calling thread is busy with its own work.
TEST(WorkerPool, WorkersLoopWhileTheCallerRunsMeanwhile) {
  WorkerPool pool(4);
  ASSERT_GT(pool.Threads(), 1u);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<size_t> byWorkers{0};
  size_t seenMeanwhile = 0;
  pool.ForEach(
      64,
      [&](size_t, size_t) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // long enough for the caller to take some
        if (std::this_thread::get_id() != caller) ++byWorkers;
      },
      [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (byWorkers < 64 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        seenMeanwhile = byWorkers;
      });
  EXPECT_EQ(seenMeanwhile, 64u);
}

// While the caller runs its own work, only the first `helpers` workers to come take indices; then
// every thread takes what is left.
TEST(WorkerPool, HelpersAloneWhileTheCallerIsBusy) {
  for (size_t helpers : {1, 2}) {
    WorkerPool pool(6);
    ASSERT_GT(pool.Threads(), helpers + 1);
    std::mutex mutex;
    std::set<std::thread::id> during, all;
    std::atomic<bool> busy{true};
    std::atomic<size_t> done{0};
    pool.ForEach(
        200,
        [&](size_t, size_t) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          const std::lock_guard<std::mutex> lock(mutex);
          (busy ? during : all).insert(std::this_thread::get_id());
          ++done;
        },
        [&] {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (done < 40 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
          busy = false;
        },
        helpers);
    EXPECT_EQ(done, 200u);
    EXPECT_GE(during.size(), 1u);
    EXPECT_LE(during.size(), helpers);
  }
}

// What the caller's own work throws comes out once the loop is done, before the loop's own.
TEST(WorkerPool, MeanwhileThrowsOnceTheLoopIsDone) {
  for (bool loopThrows : {false, true}) {
    WorkerPool pool(4);
    std::atomic<int> done{0};
    EXPECT_THROW(pool.ForEach(
                     200,
                     [&](size_t, size_t i) {
                       ++done;
                       if (loopThrows && i == 150) throw std::runtime_error("the loop");
                     },
                     [] { throw std::length_error("meanwhile"); }),
                 std::length_error);
    if (!loopThrows) {
      EXPECT_EQ(done, 200);
    }
    // The pool serves the next loop.
    std::atomic<int> again{0};
    pool.ForEach(10, [&](size_t, size_t) { ++again; });
    EXPECT_EQ(again, 10);
  }
}

}  // namespace
}  // namespace qvzhost::audit
