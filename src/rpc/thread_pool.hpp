// A fixed set of worker threads fed by one queue of jobs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

  // Queues a job; jobs start in the order they were queued. Ignored after finish().
  void submit(std::function<void()> job);

  // Stops taking jobs, runs every job already queued to its end and joins the workers.
  void finish();

  std::size_t size() const { return workers_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zymc::rpc
