// Requests that this side sent to the peer, waiting for their answers: each gets a fresh
// id, and the answer that carries the id runs its callback once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "json/json.hpp"

namespace zymc::rpc {

class OutgoingRequests {
 public:
  // Called with the whole answer message ({"id", "result"} or {"id", "error"}).
  using Callback = std::function<void(const Json& answer)>;

  // Files the callback under a new id and returns the id.
  std::int64_t add(Callback callback);

  // Runs and forgets the callback of the answer's id; false when no request waits for it.
  bool complete(const Json& answer);

  // Forgets every waiting request without running its callback.
  void clear();

 private:
  std::mutex mutex_;
  std::int64_t next_id_ = 0;
  std::map<std::int64_t, Callback> waiting_;
};

}  // namespace zymc::rpc
