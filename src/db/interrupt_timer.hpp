// Interrupting a connection's running statement when a time is reached, from a timer
// thread of its own: a statement stuck in one long engine step (one function call that
// builds a huge text) is stopped as soon as the engine looks at its interrupt flag.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zymc::db {

// Calls sqlite3_interrupt on `conn` at `at` unless it goes away first, and sets `fired`
// when it did. Once the value has gone away the connection is never touched again, so it
// must live no longer than the connection and must go away before the statement it
// guards is finalised. One timer thread serves every one of them in the process; it is
// started by the first.
class InterruptAt {
 public:
  InterruptAt(sqlite3* conn, std::chrono::steady_clock::time_point at);
  InterruptAt(const InterruptAt&) = delete;
  InterruptAt& operator=(const InterruptAt&) = delete;
  ~InterruptAt();

  // True once the connection was interrupted for this value.
  bool fired() const { return fired_.load(); }

 private:
  std::uint64_t ticket_ = 0;
  std::atomic<bool> fired_{false};
};

}  // namespace zymc::db
