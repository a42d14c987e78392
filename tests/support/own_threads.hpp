// A parallel runner for tests that runs the jobs on threads of its own, each thread taking
// the next job left, so that jobs really run side by side and on threads other than the
// caller's.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "json/json.hpp"

namespace zymc::testing {

inline json::ParallelRun own_threads_runner(std::size_t threads) {
  return [threads](std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> running;
    for (std::size_t t = 0; t < threads; ++t) {
      running.emplace_back([&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
      });
    }
    for (std::thread& t : running) t.join();
  };
}

}  // namespace zymc::testing
