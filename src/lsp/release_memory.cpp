#include "lsp/release_memory.hpp"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "json/run_each.hpp"
#include "rpc/thread_pool.hpp"

#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#define ZYMC_KNOWS_MIMALLOC_OPTIONS 1
// Present only when the program is linked with mimalloc.
extern "C" void mi_option_set(mi_option_t option, long value) __attribute__((weak));
#endif
// Present only when the program is linked with mimalloc.
extern "C" void mi_collect(bool force) __attribute__((weak));

namespace zymc::lsp {

namespace {

// How long a thread waits for the others to take their share.
constexpr std::chrono::milliseconds kGatherWait{50};

}  // namespace

void release_free_memory() {
  if (mi_collect != nullptr) {
    mi_collect(true);
    return;
  }
  malloc_trim(0);
}

void release_free_memory(const refs::ParallelFor* parallel) {
  // The C library's trim already covers the memory of every thread.
  if (mi_collect == nullptr || parallel == nullptr || !*parallel) {
    release_free_memory();
    return;
  }
  // One job per thread of the pool and one for this thread: each holds its thread until
  // all have begun (or a moment has passed, when a thread is busy), so that no thread runs
  // two while another runs none.
  const std::size_t threads = rpc::default_worker_count() + 1;
  std::mutex mutex;
  std::condition_variable all_begun;
  std::size_t begun = 0;
  json::run_each(parallel, threads, [&](std::size_t) {
    {
      std::unique_lock lock(mutex);
      ++begun;
      all_begun.notify_all();
      all_begun.wait_for(lock, kGatherWait, [&] { return begun == threads; });
    }
    release_free_memory();
  });
}

void take_returnable_pages() {
#ifdef ZYMC_KNOWS_MIMALLOC_OPTIONS
  if (mi_option_set != nullptr) mi_option_set(mi_option_large_os_pages, 0);
#endif
}

}  // namespace zymc::lsp
