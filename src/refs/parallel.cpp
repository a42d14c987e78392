/*
 * Cuts an index range into chunks and hands them to a runner.
 */
#include "refs/parallel.hpp"

#include <algorithm>

#include "json/run_each.hpp"

namespace zymc::refs {

void for_each_range(const ParallelFor* parallel, std::size_t size, std::size_t chunk,
                    const std::function<void(std::size_t begin, std::size_t end)>& work) {
  if (size == 0) return;
  chunk = std::max<std::size_t>(chunk, 1);
  // Rounds up: 5000 indices in chunks of 2048 make 3 ranges, the last being [4096, 5000).
  const std::size_t ranges = (size + chunk - 1) / chunk;
  auto run = [&](std::size_t r) { work(r * chunk, std::min(size, (r + 1) * chunk)); };
  json::run_each(parallel, ranges, run);
}

}  // namespace zymc::refs
