#include "lsp/document_builds.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace zymc::lsp {
namespace {

// A gate that builds wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool entered = false;

  void pass() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  void wait_entered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// While a URI's build runs, of the builds asked for it only the newest runs after it;
// another URI's build runs meanwhile.
TEST(DocumentBuilds, TheNewestWaitingBuildOfAUriRunsAfterTheOneInProgress) {
  rpc::ThreadPool pool(3);
  DocumentBuilds builds;
  builds.start(pool);
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> ran;
  const auto record = [&](std::string what) {
    std::lock_guard lock(mutex);
    ran.push_back(std::move(what));
  };
  builds.run("a", [&] {
    gate.pass();
    record("a1");
  });
  gate.wait_entered();
  builds.run("a", [&] { record("a2"); });
  builds.run("a", [&] { record("a3"); });
  Gate other;
  builds.run("b", [&] {
    record("b1");
    other.release();
  });
  other.pass();  // b ran while a1 still waits at its gate
  gate.release();
  builds.wait_idle();
  EXPECT_EQ(ran, (std::vector<std::string>{"b1", "a1", "a3"}));
}

// Stopping drops the builds that wait, lets the running one see it and waits for it;
// without a pool, builds run on the calling thread.
TEST(DocumentBuilds, StopDropsWaitingBuildsAndTellsTheRunningOne) {
  rpc::ThreadPool pool(2);
  DocumentBuilds builds;
  std::vector<std::string> ran;
  builds.run("a", [&] { ran.push_back("inline"); });
  EXPECT_EQ(ran, std::vector<std::string>{"inline"});

  builds.start(pool);
  Gate gate;
  bool saw_stop = false;
  builds.run("a", [&] {
    gate.pass();
    saw_stop = builds.stopping();
  });
  gate.wait_entered();
  builds.run("a", [&] { ran.push_back("dropped"); });
  std::thread releaser([&] {
    while (!builds.stopping()) std::this_thread::yield();
    gate.release();
  });
  builds.stop();
  releaser.join();
  EXPECT_TRUE(saw_stop);
  EXPECT_EQ(ran, std::vector<std::string>{"inline"});
}

}  // namespace
}  // namespace zymc::lsp
