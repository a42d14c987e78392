/*
 * Queues one build per URI and runs them on a single worker thread, or on the caller's when the
 * worker is not in service. `order_` holds each URI of `waiting_` once, and `mutex_` guards both
 * along with the running flag.
 */
#include "lsp/document_builds.hpp"

#include <utility>

namespace zymc::lsp {

namespace {

void run_dropping_exceptions(const std::function<void()>& build) {
  try {
    build();
  } catch (...) {
  }
}

}  // namespace

void DocumentBuilds::start() {
  std::lock_guard lock(mutex_);
  if (started_ || stopping()) return;
  started_ = true;
  thread_ = std::thread([this] { work(); });
}

void DocumentBuilds::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_release);
    order_.clear();
    waiting_.clear();
    wake_.notify_all();
  }
  // Joined with the mutex released, because the worker has to take it again after a build before
  // it can see the stop.
  if (thread_.joinable()) thread_.join();
}

void DocumentBuilds::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return order_.empty() && !running_; });
}

void DocumentBuilds::run(const std::string& uri, std::function<void()> build) {
  {
    std::lock_guard lock(mutex_);
    if (started_ && !stopping()) {
      auto [at, fresh] = waiting_.insert_or_assign(uri, std::move(build));
      // A replaced build keeps its URI's earlier place in the queue.
      if (fresh) order_.push_back(uri);
      wake_.notify_all();
      return;
    }
  }
  run_dropping_exceptions(build);
}

void DocumentBuilds::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping() || !order_.empty(); });
    if (stopping()) break;
    const std::string uri = std::move(order_.front());
    order_.pop_front();
    auto found = waiting_.find(uri);
    std::function<void()> build = std::move(found->second);
    waiting_.erase(found);
    running_ = true;
    // Unlocked so that `run` can queue more builds meanwhile.
    lock.unlock();
    run_dropping_exceptions(build);
    build = nullptr;  // what it held goes here, before the next one starts
    lock.lock();
    running_ = false;
    idle_.notify_all();
  }
  running_ = false;
  idle_.notify_all();
}

}  // namespace zymc::lsp
