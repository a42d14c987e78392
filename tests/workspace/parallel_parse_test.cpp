// Running the loader's per-file jobs on the threads that parsed the files.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "support/own_threads.hpp"
#include "workspace/parallel_parse.hpp"

namespace zymc::workspace {
namespace {

// Every item runs once, whichever threads are noted for the items (none, some, threads
// that take no part, fewer notes than items) and however the runner runs the jobs.
TEST(ParallelForOnThreads, RunsEveryItemOnce) {
  const refs::ParallelFor in_turn = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = count; i > 0; --i) work(i - 1);
  };
  const refs::ParallelFor threaded = testing::own_threads_runner(4);
  const std::thread::id here = std::this_thread::get_id();
  std::thread other([] {});
  const std::thread::id gone = other.get_id();
  other.join();
  struct Case {
    const char* name;
    JobThreads threads;
    std::vector<std::size_t> items;
  };
  std::vector<std::size_t> many(300);
  std::iota(many.begin(), many.end(), 0);
  std::vector<std::size_t> some_of_many;
  for (std::size_t i = 0; i < 300; i += 3) some_of_many.push_back(i);
  JobThreads mixed(300);
  for (std::size_t i = 0; i < 300; ++i) mixed[i] = i % 4 == 0 ? here : i % 4 == 1 ? gone : std::thread::id();
  const std::vector<Case> cases = {
      {"no notes", {}, many},
      {"noted here, elsewhere and not at all", mixed, many},
      {"some items", mixed, some_of_many},
      {"fewer notes than items", JobThreads(10, here), many},
      {"one item", mixed, {7}},
      {"no item", mixed, {}},
  };
  for (const Case& c : cases) {
    for (const refs::ParallelFor* parallel :
         {static_cast<const refs::ParallelFor*>(nullptr), &in_turn, &threaded}) {
      std::vector<std::atomic<int>> runs(300);
      parallel_for_on_threads(parallel, c.threads, c.items, [&](std::size_t i) { ++runs[i]; });
      std::vector<int> expected(300, 0);
      for (std::size_t i : c.items) ++expected[i];
      for (std::size_t i = 0; i < 300; ++i) EXPECT_EQ(runs[i].load(), expected[i]) << c.name << " item " << i;
    }
  }
}

// The thread noted for an item takes its own items first; without a runner the items run
// in their order on this thread.
TEST(ParallelForOnThreads, ANotedThreadTakesItsItemsFirst) {
  const refs::ParallelFor here_only = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = 0; i < count; ++i) work(i);
  };
  std::thread other([] {});
  const std::thread::id gone = other.get_id();
  other.join();
  const JobThreads threads = {gone, std::this_thread::get_id(), gone, std::this_thread::get_id(), gone};
  const std::vector<std::size_t> items = {0, 1, 2, 3, 4};
  std::vector<std::size_t> order;
  parallel_for_on_threads(&here_only, threads, items, [&](std::size_t i) { order.push_back(i); });
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 3, 0, 2, 4}));
  order.clear();
  parallel_for_on_threads(nullptr, threads, items, [&](std::size_t i) { order.push_back(i); });
  EXPECT_EQ(order, items);
}

}  // namespace
}  // namespace zymc::workspace
