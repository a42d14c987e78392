// The builds of large documents off the reading thread: on a thread of their own, one at a
// time in the order asked, and of the builds that wait for a URI only the newest, so that
// a burst of edits of one large document costs one build after the one in progress. All
// that a large document's builds allocate is allocated, and let go, on that one thread, so
// that the memory freed can be handed back to the system there (see release_memory).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zymc::lsp {

class DocumentBuilds {
 public:
  DocumentBuilds() = default;
  ~DocumentBuilds() { stop(); }
  DocumentBuilds(const DocumentBuilds&) = delete;
  DocumentBuilds& operator=(const DocumentBuilds&) = delete;

  // Builds run on the builder thread from then on.
  void start();

  // Drops the builds that wait, tells the running one to stop (see `stopping`) and waits
  // for it to return. Builds asked for later run on the calling thread.
  void stop();

  // True once `stop` was called: a build gives up as soon as it sees it.
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  // Runs `build` for the URI on the builder thread after the builds asked for before it;
  // it takes the place of a build of the URI that has not started yet (which is dropped).
  // Before `start` and after `stop` it runs here and now. An exception `build` throws is
  // its own to report; one that gets here is dropped.
  void run(const std::string& uri, std::function<void()> build);

  // Waits until no build runs or waits.
  void wait_idle();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> order_;                         // the URIs with a build waiting
  std::map<std::string, std::function<void()>> waiting_;  // the newest build of each
  bool running_ = false;
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zymc::lsp
