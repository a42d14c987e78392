#include "db/interrupt_timer.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace zymc::db {

namespace {

// The one timer thread and the interrupts it waits to deliver. Few statements run at once
// (one per thread at most), so the earliest is found by looking at each.
class Timer {
 public:
  static Timer& instance() {
    // Never destroyed: a statement may still run on another thread while the process
    // ends, and the thread must not outlive what it waits on.
    static Timer* timer = new Timer();
    return *timer;
  }

  std::uint64_t arm(sqlite3* conn, std::chrono::steady_clock::time_point at, std::atomic<bool>* fired) {
    std::lock_guard lock(mutex_);
    const std::uint64_t ticket = ++last_ticket_;
    pending_.emplace(ticket, Entry{conn, at, fired});
    if (!started_) {
      std::thread(&Timer::run, this).detach();
      started_ = true;
    }
    changed_.notify_one();
    return ticket;
  }

  // Once this returns the entry's connection is never interrupted by it: interrupts are
  // delivered under the same lock.
  void disarm(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    pending_.erase(ticket);
  }

 private:
  struct Entry {
    sqlite3* conn;
    std::chrono::steady_clock::time_point at;
    std::atomic<bool>* fired;
  };

  Timer() = default;

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (pending_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      auto earliest = pending_.begin();
      for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->second.at < earliest->second.at) earliest = it;
      }
      if (earliest->second.at > now) {
        // A copy: the entry may go away while the lock is let go.
        const auto at = earliest->second.at;
        changed_.wait_until(lock, at);
        continue;
      }
      earliest->second.fired->store(true);
      sqlite3_interrupt(earliest->second.conn);
      pending_.erase(earliest);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, Entry> pending_;
  std::uint64_t last_ticket_ = 0;
  bool started_ = false;
};

}  // namespace

InterruptAt::InterruptAt(sqlite3* conn, std::chrono::steady_clock::time_point at)
    : ticket_(Timer::instance().arm(conn, at, &fired_)) {}

InterruptAt::~InterruptAt() { Timer::instance().disarm(ticket_); }

}  // namespace zymc::db
