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

// Builds run one at a time in the order asked; of the builds asked for a URI while one of
// it waits, only the newest runs, in the place of the first.
TEST(DocumentBuilds, TheNewestWaitingBuildOfAUriRunsInItsPlace) {
  DocumentBuilds builds;
  builds.start();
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
  builds.run("b", [&] { record("b1"); });
  builds.run("a", [&] { record("a3"); });
  gate.release();
  builds.wait_idle();
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "a3", "b1"}));
}

// Stopping drops the builds that wait, lets the running one see it and waits for it;
// before the start and after the stop, builds run on the calling thread.
TEST(DocumentBuilds, StopDropsWaitingBuildsAndTellsTheRunningOne) {
  DocumentBuilds builds;
  std::vector<std::string> ran;
  builds.run("a", [&] { ran.push_back("before"); });
  EXPECT_EQ(ran, std::vector<std::string>{"before"});

  builds.start();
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
  builds.run("a", [&] { ran.push_back("after"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"before", "after"}));
}

}  // namespace
}  // namespace zymc::lsp
