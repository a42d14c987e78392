// Runs a numbered set of jobs through a caller's runner, or in turn on this thread.
#pragma once

#include <cstddef>
#include <functional>

#include "json/json.hpp"

namespace zymc::json {

// job(0) .. job(count - 1) through `run`, or in turn on this thread when there is no runner
// or a single job; returns when all have finished.
inline void run_each(const ParallelRun* run, std::size_t count, const std::function<void(std::size_t)>& job) {
  if (run != nullptr && *run && count > 1) {
    (*run)(count, job);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) job(i);
}

}  // namespace zymc::json
