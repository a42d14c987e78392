/*
 * One mutex guards the counter and the table that add() fills and complete() and clear() empty;
 * ids count up from 1.
 */
#include "rpc/outgoing.hpp"

namespace zymc::rpc {

std::int64_t OutgoingRequests::add(Callback callback) {
  std::lock_guard lock(mutex_);
  const std::int64_t id = ++next_id_;
  waiting_.emplace(id, std::move(callback));
  return id;
}

bool OutgoingRequests::complete(const Json& answer) {
  if (!answer.is_object()) return false;
  const auto id = answer.find("id");
  if (id == answer.end() || !id->is_number_integer()) return false;
  // Taken out under the lock but run after it, so a callback may send a request of its own; a
  // second answer with the same id finds nothing.
  Callback callback;
  {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(id->get<std::int64_t>());
    if (it == waiting_.end()) return false;
    callback = std::move(it->second);
    waiting_.erase(it);
  }
  if (callback) callback(answer);
  return true;
}

void OutgoingRequests::clear() {
  std::lock_guard lock(mutex_);
  waiting_.clear();
}

}  // namespace zymc::rpc
