// The builds of large documents off the reading thread: on the worker pool, one build per
// URI at a time, and of the builds that wait for a URI only the newest, so that a burst of
// edits of one large document costs one build after the one in progress.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "rpc/thread_pool.hpp"

namespace zymc::lsp {

class DocumentBuilds {
 public:
  DocumentBuilds() = default;
  ~DocumentBuilds() { stop(); }
  DocumentBuilds(const DocumentBuilds&) = delete;
  DocumentBuilds& operator=(const DocumentBuilds&) = delete;

  // Builds run on `pool` from then on.
  void start(rpc::ThreadPool& pool);

  // Drops the builds that wait, tells the running ones to stop (see `stopping`) and waits
  // for them to return. Builds asked for later run on the calling thread.
  void stop();

  // True once `stop` was called: a build gives up as soon as it sees it.
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  // Runs `build` for the URI: on the pool after the URI's build in progress, if any, taking
  // the place of a build of the URI that has not started yet (which is dropped). Without a
  // pool it runs here and now. An exception `build` throws is its own to report; one that
  // gets here is dropped.
  void run(const std::string& uri, std::function<void()> build);

  // Waits until no build runs or waits.
  void wait_idle();

 private:
  struct Lane {
    std::function<void()> waiting;  // the newest build asked for while one runs
  };

  // Runs `build`, then the builds that came for the URI meanwhile, on this thread.
  void drain(const std::string& uri, std::function<void()> build);

  std::mutex mutex_;
  std::condition_variable idle_;
  rpc::ThreadPool* pool_ = nullptr;
  std::map<std::string, Lane> running_;  // the URIs with a build in progress
  std::atomic<bool> stopping_{false};
};

}  // namespace zymc::lsp
