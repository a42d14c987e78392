// One editor connection over header-framed JSON-RPC: the life cycle (initialize first,
// nothing but exit after shutdown), the order of messages, the client handle, and the
// requests sent to the editor.
//
// Order: notifications are applied one at a time, in arrival order, on the reading thread;
// a request is read only after every notification before it has been applied, and pins the
// documents as they stand then, so every request sees the documents as of its place in the
// stream; but a large document's text is built on a thread of its own (see text_sync), and
// a request reads the build of it that finished last. Notifications never wait for requests. Requests run side by side on the worker
// pool, at most four at a time, and commands (queries) in a lane of their own, one at a
// time, so that they never hold up the others; requests beyond those bounds wait in order
// without holding up the reading. "$/cancelRequest" answers a pending request with
// RequestCancelled and interrupts what it runs; exit cancels every pending request.
// initialize runs on the reading thread before anything after it is read. No handler may
// wait for a message from the editor.
#pragma once

#include <memory>

#include "lsp/client.hpp"
#include "lsp/server.hpp"
#include "lsp/session/methods.hpp"
#include "rpc/thread_pool.hpp"

namespace zymc::lsp {

inline constexpr int kServerNotInitialized = -32002;
inline constexpr std::size_t kMaxRequestsInProgress = 4;
inline constexpr std::size_t kMaxLongRequestsInProgress = 1;

class Connection {
 public:
  Connection(int in_fd, int out_fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The handle the server sends through. It outlives the connection; once `serve` has
  // returned it sends nothing.
  std::shared_ptr<Client> client() const;

  // Serves until the exit notification or the end of input, then waits until every
  // request read has been answered (after exit, cancelled). Bad frames and bad messages
  // are logged or answered, never fatal. The status the session ends with: 1 when exit
  // came before shutdown, else 0.
  int serve(LspServer& server, const MethodTable& methods, rpc::ThreadPool& pool);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zymc::lsp
