/*
 * Checks that ThreadPool runs what it is given: queued jobs, jobs that block or throw, and
 * parallel loops, nested ones included. Jobs capture locals of the test by reference, so finish(),
 * which waits for the queued jobs, comes before their effects are checked. Parallel loops need no
 * such call, because parallel_for() returns only when its indices are done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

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
  // With a single worker, the second job can run only if that worker outlives the exception of the
  // first.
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

TEST(ThreadPool, ParallelLoopsRunEveryIndexOnceAndNestWithoutWaitingForWorkers) {
  ThreadPool pool(2);
  // Both workers are held by jobs that wait for the loop below: it runs on its caller.
  std::promise<void> loop_done;
  // A shared future is used because two jobs wait for the same event, each through its own copy.
  std::shared_future<void> done = loop_done.get_future().share();
  pool.submit([done] { done.wait(); });
  pool.submit([done] { done.wait(); });
  // One slot for each pair: i = 99 and j = 9 give 999, so an index run twice or missed leaves a
  // count other than 1.
  std::vector<std::atomic<int>> runs(1000);
  pool.parallel_for(
      100, [&](std::size_t i) { pool.parallel_for(10, [&](std::size_t j) { runs[i * 10 + j].fetch_add(1); }); });
  // Releases both workers, which would otherwise wait for ever and keep the pool from ending.
  loop_done.set_value();
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  // The runner form, as the loader takes it.
  std::atomic<int> sum{0};
  pool.runner()(5, [&](std::size_t i) { sum += static_cast<int>(i); });
  EXPECT_EQ(sum.load(), 10);
}

TEST(ThreadPool, AParallelLoopRethrowsTheFirstFailureAfterItsIndicesHaveStopped) {
  ThreadPool pool(3);
  std::atomic<int> running{0};
  EXPECT_THROW(pool.parallel_for(1000,
                                 [&](std::size_t i) {
                                   running.fetch_add(1);
                                   // The count is lowered before the throw, so the failing index
                                   // does not itself leave it above zero.
                                   if (i == 7) {
                                     running.fetch_sub(1);
                                     throw std::runtime_error("seven");
                                   }
                                   running.fetch_sub(1);
                                 }),
               std::runtime_error);
  // Zero means that no index was still running when the exception reached the caller, so the loop
  // body's references to locals cannot outlive them.
  EXPECT_EQ(running.load(), 0);
  pool.finish();
  // After finish() the loop runs on its caller alone.
  int count = 0;
  // A plain int is enough for count here, as no other thread takes part.
  pool.parallel_for(3, [&](std::size_t) { ++count; });
  EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace zymc::rpc
