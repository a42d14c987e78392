// The process's one set of worker threads, fed by one queue of jobs: it serves requests
// and runs the parallel loops of whatever the caller hands it to (loading, parsing,
// printing). A parallel loop is helped by its calling thread, so a job of the pool can
// itself run one without waiting for a free worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "json/json.hpp"

namespace zymc::rpc {

// One worker per processor, and never fewer than two, so that one slow job does not
// hold up every other.
std::size_t default_worker_count();

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t workers);
  ~ThreadPool();  // finishes every queued job, then joins the workers

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues a job; jobs start in the order they were queued. Ignored after finish(), and
  // then false.
  bool submit(std::function<void()> job);

  // Stops taking jobs, runs every job already queued to its end and joins the workers.
  void finish();

  std::size_t size() const { return workers_.size(); }

  // Runs work(0) .. work(count - 1), each exactly once, on this thread and on as many
  // workers as are free, and returns when all have finished. The first exception thrown
  // is rethrown here once every started index has finished; later indices are not
  // started. After finish() the loop runs on this thread alone.
  void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work);

  // `parallel_for` in the form the loader, the parser and the printer take it.
  const json::ParallelRun& runner() const { return runner_; }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  json::ParallelRun runner_;
};

}  // namespace zymc::rpc
