// Work split over index ranges, run by whatever runner the caller hands in. Core code
// never starts threads itself: the loader passes its thread pool, other callers run the
// work on their own thread.
#pragma once

#include <cstddef>
#include <functional>

namespace zymc::core {

// Runs work(0) .. work(count - 1), each exactly once, possibly on several threads at
// once, and returns when all have finished.
using ParallelFor = std::function<void(std::size_t count, const std::function<void(std::size_t)>& work)>;

// Splits [0, size) into consecutive ranges of at most `chunk` indices and runs
// work(begin, end) for each through `parallel`, or on this thread in order when
// `parallel` is null or there is a single range.
void for_each_range(const ParallelFor* parallel, std::size_t size, std::size_t chunk,
                    const std::function<void(std::size_t begin, std::size_t end)>& work);

}  // namespace zymc::core
