#include "lsp/document_builds.hpp"

#include <memory>
#include <utility>

namespace zymc::lsp {

void DocumentBuilds::start(rpc::ThreadPool& pool) {
  std::lock_guard lock(mutex_);
  if (!stopping()) pool_ = &pool;
}

void DocumentBuilds::stop() {
  std::unique_lock lock(mutex_);
  stopping_.store(true, std::memory_order_release);
  pool_ = nullptr;
  for (auto& [uri, lane] : running_) lane.waiting = nullptr;
  idle_.wait(lock, [&] { return running_.empty(); });
}

void DocumentBuilds::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return running_.empty(); });
}

void DocumentBuilds::run(const std::string& uri, std::function<void()> build) {
  rpc::ThreadPool* pool = nullptr;
  {
    std::lock_guard lock(mutex_);
    pool = pool_;
    if (pool != nullptr) {
      auto [lane, fresh] = running_.try_emplace(uri);
      if (!fresh) {
        lane->second.waiting = std::move(build);
        return;
      }
    }
  }
  if (pool == nullptr) {
    try {
      build();
    } catch (...) {
    }
    return;
  }
  // Shared, so that handing the job over copies nothing the build holds.
  auto job = std::make_shared<std::function<void()>>(
      [this, uri, build = std::move(build)]() mutable { drain(uri, std::move(build)); });
  // A pool that takes no more jobs leaves the build to this thread.
  if (!pool->submit([job] { (*job)(); })) (*job)();
}

void DocumentBuilds::drain(const std::string& uri, std::function<void()> build) {
  for (;;) {
    try {
      build();
    } catch (...) {
    }
    build = nullptr;  // what it held goes before the next one starts
    std::lock_guard lock(mutex_);
    auto lane = running_.find(uri);
    if (lane->second.waiting) {
      build = std::move(lane->second.waiting);
      lane->second.waiting = nullptr;
      continue;
    }
    running_.erase(lane);
    idle_.notify_all();
    return;
  }
}

}  // namespace zymc::lsp
