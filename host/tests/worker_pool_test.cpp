/*
 * Checks WorkerPool::stop on a single worker: it requests the pool's stop token, still runs tasks
 * already queued, and returns false when a task that ignores the token outlasts the grace.
 */
#include "src/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace tallyvane {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, StopEndsWaitsInsideTasksAndStillRunsTheQueuedOnes) {
  std::atomic<bool> later_ran = false;
  WorkerPool pool(1);
  pool.submit([stop = pool.stop_token()] {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
  });
  pool.submit([&] { later_ran = true; });
  EXPECT_TRUE(pool.stop(std::chrono::minutes(1)));
  EXPECT_TRUE(later_ran);
}

TEST(WorkerPool, StopTellsOfATaskStillBusyAfterTheGrace) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  WorkerPool pool(1);
  pool.submit([released] { released.wait(); });  // deaf to the stop, like a stuck system call
  EXPECT_FALSE(pool.stop(50ms));
  release.set_value();
  // Once the stuck task is let go and has finished, a second stop with no grace reports success.
  pool.wait_idle();
  EXPECT_TRUE(pool.stop(0ms));
}

}  // namespace
}  // namespace tallyvane
