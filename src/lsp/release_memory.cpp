#include "lsp/release_memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "json/run_each.hpp"
#include "rpc/thread_pool.hpp"

#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#define ZYMC_KNOWS_MIMALLOC_OPTIONS 1
// Present only when the program is linked with mimalloc.
extern "C" void mi_option_set(mi_option_t option, long value) __attribute__((weak));
extern "C" long mi_option_get(mi_option_t option) __attribute__((weak));
extern "C" int mi_reserve_os_memory_ex(size_t size, bool commit, bool allow_large, bool exclusive,
                                       mi_arena_id_t* arena_id) noexcept __attribute__((weak));
extern "C" void* mi_arena_area(mi_arena_id_t arena_id, size_t* size) __attribute__((weak));
#endif
// Present only when the program is linked with mimalloc.
extern "C" void mi_collect(bool force) __attribute__((weak));

namespace zymc::lsp {

namespace {

// How long a thread waits for the others to take their share.
constexpr std::chrono::milliseconds kGatherWait{50};

#ifdef ZYMC_KNOWS_MIMALLOC_OPTIONS

// How long the pages a load frees wait before they go back to the system. The allocator's
// own wait (25 ms) gives most of them back before the load fills them again, splitting
// their large pages: the load then faults them in again page by page, which makes it
// slower by about a third.
constexpr long kLoadPageWaitMs = 1000;

bool allocator_present() {
  return mi_option_set != nullptr && mi_option_get != nullptr && mi_reserve_os_memory_ex != nullptr &&
         mi_arena_area != nullptr && mi_collect != nullptr;
}

struct Area {
  void* start = nullptr;
  std::size_t size = 0;
};

// Address space as large as the machine's memory, taken once and only reserved: the
// allocator takes its segments from it before it asks the system for more, commits them as
// it fills them, and gives their pages back as they fall free (it never holds them the way
// it holds the large pages it maps itself). Empty when the system refuses it; the allocator
// then maps ordinary pages as it would without it.
const Area& large_page_area() {
  static const Area area = [] {
    Area reserved;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return reserved;
    mi_arena_id_t id{};
    const std::size_t bytes = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
    if (mi_reserve_os_memory_ex(bytes, /*commit=*/false, /*allow_large=*/false, /*exclusive=*/false, &id) != 0) {
      return reserved;
    }
    reserved.start = mi_arena_area(id, &reserved.size);
    return reserved;
  }();
  return area;
}

// Whether the system backs the area's fresh pages with large pages (when its settings
// leave that to each program, as most do).
void advise_large_pages(bool large) {
  const Area& area = large_page_area();
  if (area.start != nullptr) madvise(area.start, area.size, large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

// The loads under way, and the allocator's own wait, put back when the last one ends.
struct Loads {
  std::mutex mutex;
  int running = 0;
  long own_wait = 0;
  bool own_wait_read = false;
};

Loads& loads() {
  static auto* running = new Loads;
  return *running;
}

#endif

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

LoadPages::LoadPages(const refs::ParallelFor* parallel) : parallel_(parallel) {
#ifdef ZYMC_KNOWS_MIMALLOC_OPTIONS
  if (!allocator_present()) return;
  Loads& state = loads();
  std::lock_guard lock(state.mutex);
  if (state.running++ > 0) return;
  if (!state.own_wait_read) {
    state.own_wait = mi_option_get(mi_option_decommit_delay);
    state.own_wait_read = true;
  }
  advise_large_pages(true);
  mi_option_set(mi_option_decommit_delay, kLoadPageWaitMs);
#endif
}

LoadPages::~LoadPages() { end(); }

void LoadPages::end() {
  if (ended_) return;
  ended_ = true;
#ifdef ZYMC_KNOWS_MIMALLOC_OPTIONS
  if (allocator_present()) {
    Loads& state = loads();
    {
      std::lock_guard lock(state.mutex);
      if (--state.running > 0) return;
      advise_large_pages(false);
      // With no wait, each run of pages freed now goes back at once together with the free
      // pages beside it, which the load's longer wait still holds.
      mi_option_set(mi_option_decommit_delay, 0);
    }
    release_free_memory(parallel_);
    std::lock_guard lock(state.mutex);
    if (state.running == 0) mi_option_set(mi_option_decommit_delay, state.own_wait);
    return;
  }
#endif
  release_free_memory(parallel_);
}

}  // namespace zymc::lsp
