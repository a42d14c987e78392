#include "rpc/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>

namespace zymc::rpc {

std::size_t default_worker_count() {
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

namespace {

// The state of one parallel loop, shared with the helper jobs, which may start after the
// loop has ended (they then find no index left).
struct LoopState {
  explicit LoopState(std::size_t n, const std::function<void(std::size_t)>& w) : count(n), work(w) {}

  // Takes indices until none is left. Once one has failed, the indices still taken are
  // counted as done without being run.
  void run() {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      if (!failed.load(std::memory_order_relaxed)) {
        try {
          work(i);
        } catch (...) {
          std::lock_guard lock(mutex);
          if (!failure) failure = std::current_exception();
          failed.store(true, std::memory_order_relaxed);
        }
      }
      std::lock_guard lock(mutex);
      if (++done == count) all_done.notify_all();
    }
  }

  void wait() {
    std::unique_lock lock(mutex);
    all_done.wait(lock, [&] { return done == count; });
  }

  const std::size_t count;
  const std::function<void(std::size_t)>& work;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable all_done;
  std::size_t done = 0;
  std::exception_ptr failure;
};

}  // namespace

ThreadPool::ThreadPool(std::size_t workers) {
  runner_ = [this](std::size_t count, const std::function<void(std::size_t)>& work) { parallel_for(count, work); };
  workers = std::max<std::size_t>(1, workers);
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() { finish(); }

bool ThreadPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void ThreadPool::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& w : workers_) {
    if (w.joinable()) w.join();
  }
}

void ThreadPool::parallel_for(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  if (count == 1) {
    work(0);
    return;
  }
  auto state = std::make_shared<LoopState>(count, work);
  const std::size_t helpers = std::min(count - 1, workers_.size());
  for (std::size_t h = 0; h < helpers; ++h) {
    // A helper that starts after the loop has ended finds no index left and leaves `work`
    // alone; the caller does not return while an index taken is still running.
    submit([state] { state->run(); });
  }
  state->run();
  state->wait();
  if (state->failure) std::rethrow_exception(state->failure);
}

void ThreadPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping and nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job answers its own failures; one that escapes must not take the worker down.
    }
  }
}

}  // namespace zymc::rpc
