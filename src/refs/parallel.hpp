// Work split over index ranges, run by whatever runner the caller hands in. The reference
// scans never start threads themselves: the loader passes its thread pool, other callers
// run the work on their own thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "json/json.hpp"

namespace zymc::refs {

// Runs work(0) .. work(count - 1), each exactly once, possibly on several threads at
// once, and returns when all have finished: the printer's runner, under the name the
// scans and the loader use.
using ParallelFor = json::ParallelRun;

// Splits [0, size) into consecutive ranges of at most `chunk` indices and runs
// work(begin, end) for each through `parallel`, or on this thread in order when
// `parallel` is null or there is a single range.
void for_each_range(const ParallelFor* parallel, std::size_t size, std::size_t chunk,
                    const std::function<void(std::size_t begin, std::size_t end)>& work);

// for_each_range where each range appends what it finds to a list of its own; the lists
// are joined in range order, so the result is in index order whatever ran first.
template <class T>
std::vector<T> collect_ranges(
    const ParallelFor* parallel, std::size_t size, std::size_t chunk,
    const std::function<void(std::size_t begin, std::size_t end, std::vector<T>& out)>& work) {
  chunk = chunk == 0 ? 1 : chunk;
  std::vector<std::vector<T>> found((size + chunk - 1) / chunk);
  for_each_range(parallel, size, chunk,
                 [&](std::size_t begin, std::size_t end) { work(begin, end, found[begin / chunk]); });
  std::size_t total = 0;
  for (const auto& list : found) total += list.size();
  std::vector<T> joined;
  joined.reserve(total);
  for (auto& list : found) {
    for (T& item : list) joined.push_back(std::move(item));
    list = std::vector<T>();
  }
  return joined;
}

}  // namespace zymc::refs
