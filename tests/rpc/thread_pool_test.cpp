#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "rpc/thread_pool.hpp"

namespace zymc::rpc {
namespace {

TEST(ThreadPool, HasAtLeastTwoWorkersByDefault) { EXPECT_GE(default_worker_count(), 2u); }

TEST(ThreadPool, FinishRunsEveryQueuedJob) {
  std::atomic<int> done{0};
  ThreadPool pool(2);
  for (int i = 0; i < 500; ++i) pool.submit([&] { done.fetch_add(1); });
  pool.finish();
  EXPECT_EQ(done.load(), 500);
}

TEST(ThreadPool, ABlockedJobDoesNotHoldUpTheNext) {
  // The first job waits until the second has run: with one worker this would never end.
  ThreadPool pool(2);
  std::promise<void> second_ran;
  auto second_ran_future = second_ran.get_future();
  std::atomic<bool> first_finished{false};
  pool.submit([&] {
    second_ran_future.wait();
    first_finished = true;
  });
  pool.submit([&] { second_ran.set_value(); });
  pool.finish();
  EXPECT_TRUE(first_finished.load());
}

TEST(ThreadPool, AJobThatThrowsLeavesTheWorkerRunning) {
  std::atomic<int> done{0};
  ThreadPool pool(1);
  pool.submit([] { throw std::runtime_error("boom"); });
  pool.submit([&] { done.fetch_add(1); });
  pool.finish();
  EXPECT_EQ(done.load(), 1);
}

TEST(ThreadPool, JobsSubmittedAfterFinishAreIgnored) {
  std::atomic<int> done{0};
  ThreadPool pool(2);
  pool.finish();
  pool.submit([&] { done.fetch_add(1); });
  EXPECT_EQ(done.load(), 0);
}

}  // namespace
}  // namespace zymc::rpc
