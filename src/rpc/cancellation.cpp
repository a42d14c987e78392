/*
 * The flag is set and the interrupts are filed under one mutex, so an interrupt armed while
 * another thread cancels runs once: from cancel() if it was filed first, from arm() otherwise. The
 * free functions reach the request through a thread-local pointer.
 */
#include "rpc/cancellation.hpp"

#include <utility>

namespace zymc::rpc {

namespace {

thread_local Cancellation* current = nullptr;

}  // namespace

void Cancellation::cancel() {
  // Held while the interrupts run, which makes ~Armed wait for them. An interrupt must not arm or
  // disarm on this object itself, as the mutex is not recursive.
  std::lock_guard lock(mutex_);
  if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
  for (auto& [key, interrupt] : interrupts_) interrupt();
}

Cancellation::Armed Cancellation::arm(std::function<void()> interrupt) {
  std::lock_guard lock(mutex_);
  if (cancelled()) {
    interrupt();
    return {};
  }
  const std::uint64_t key = ++next_key_;
  interrupts_.emplace(key, std::move(interrupt));
  return {this, key};
}

Cancellation::Armed::~Armed() {
  if (owner_ == nullptr) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->interrupts_.erase(key_);
}

Cancellation* current_cancellation() { return current; }

CurrentRequest::CurrentRequest(Cancellation& cancellation) : previous_(current) { current = &cancellation; }

CurrentRequest::~CurrentRequest() { current = previous_; }

bool current_request_cancelled() { return current != nullptr && current->cancelled(); }

Cancellation::Armed arm_current_request(std::function<void()> interrupt) {
  if (current == nullptr) return {};
  return current->arm(std::move(interrupt));
}

}  // namespace zymc::rpc
