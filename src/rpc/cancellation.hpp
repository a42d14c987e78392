// The cancellation of one request: a flag its work may look at, and interrupts that the work
// arms while it does something that cannot look (a statement in the database engine), run
// when the request is cancelled. The thread that answers a request has it as its current one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace zymc::rpc {

class Cancellation {
 public:
  Cancellation() = default;
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Sets the flag and runs every armed interrupt; later calls do nothing.
  void cancel();

  // An interrupt armed for as long as it lives. Its end waits for a run of it in progress,
  // so that the interrupt never outlives what it stops.
  class Armed {
   public:
    Armed() = default;
    Armed(Cancellation* owner, std::uint64_t key) : owner_(owner), key_(key) {}
    Armed(Armed&& other) noexcept : owner_(other.owner_), key_(other.key_) { other.owner_ = nullptr; }
    Armed& operator=(Armed&&) = delete;
    ~Armed();

   private:
    Cancellation* owner_ = nullptr;
    std::uint64_t key_ = 0;
  };

  // Arms `interrupt`; it runs at once when the request is cancelled already.
  [[nodiscard]] Armed arm(std::function<void()> interrupt);

 private:
  std::mutex mutex_;
  std::atomic<bool> cancelled_{false};
  std::map<std::uint64_t, std::function<void()>> interrupts_;
  std::uint64_t next_key_ = 0;
};

// The cancellation of the request the calling thread answers; null outside one.
Cancellation* current_cancellation();

// Makes a cancellation the calling thread's current one while it lives.
class CurrentRequest {
 public:
  explicit CurrentRequest(Cancellation& cancellation);
  ~CurrentRequest();
  CurrentRequest(const CurrentRequest&) = delete;
  CurrentRequest& operator=(const CurrentRequest&) = delete;

 private:
  Cancellation* previous_;
};

// True when the calling thread answers a request that has been cancelled.
bool current_request_cancelled();

// Arms `interrupt` on the current request's cancellation; nothing outside a request.
Cancellation::Armed arm_current_request(std::function<void()> interrupt);

}  // namespace zymc::rpc
