// The serve loop that both servers run over a connection: their handshake on the reading
// thread, then every message in arrival order: requests answered at once on the reading
// thread or handed to the worker pool and answered as soon as they are done, responses to
// this side's requests matched to them, notifications applied on the reading thread. The
// reading thread never waits for a request: one beyond its lane's bound waits in the
// loop's queue, and a cancelled one is answered once, with RequestCancelled.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "json/text_out.hpp"
#include "rpc/connection.hpp"
#include "rpc/message.hpp"
#include "rpc/thread_pool.hpp"

namespace zymc::rpc {

// A result that writes its own JSON text, straight into the text of the answer's message
// (for large results: nothing is built as values first).
struct ResultText {
  std::function<void(json::TextOut& out)> write;
};

// An answer to a request: its result, as a value or as a writer of its text, or its error.
using Response = std::variant<Json, RpcError, ResultText>;

enum class Flow { Go, Stop };

struct Service {
  // Runs before anything is served; nothing when it succeeded, else why it failed (the
  // service then ends). May be empty.
  std::function<std::optional<std::string>(Connection&)> handshake;
  // On the reading thread, for each request in order: an answer sent at once (life cycle,
  // refusals), or nothing to have `answer` run it on the pool. May be empty.
  std::function<std::optional<Response>(const Message& request)> answer_at_once;
  // The answer to one request, run on a worker. An exception becomes an internal error.
  std::function<Response(const Message& request)> answer;
  // On the reading thread, for each request the pool answers: the work that answers it,
  // which may hold what the request is to see as of its place in the stream. Empty:
  // `answer` with the request.
  std::function<std::function<Response()>(const Message& request)> prepare;
  // A notification, on the reading thread in arrival order. `settle` waits until every
  // request handed to the pool before it has been answered. Stop ends the service. May be
  // empty.
  std::function<Flow(const Message& notification, const std::function<void()>& settle)> notified;
  // A frame the reader had to pass over. Empty: "[rpc] Skipped a frame: <reason>" on
  // standard error.
  std::function<void(const SkippedFrame&)> skipped;
  // The id of the request a notification cancels, when it is a cancellation. A request
  // not yet started is answered RequestCancelled at once; a running one has its
  // cancellation set (see rpc/cancellation) and is answered RequestCancelled when its work
  // returns. Handled before `notified`. May be empty.
  std::function<std::optional<Json>(const Message& notification)> cancels;
  // Whether a request runs long (a query): such requests have their own lane, so that
  // they never hold up the others. May be empty (no request runs long).
  std::function<bool(const Message& request)> runs_long;
  // The most requests of each lane on the pool at once; later ones wait in the loop's
  // queue, never the reading thread. 0: no bound but the pool's.
  std::size_t max_in_progress = 0;
  std::size_t max_long_in_progress = 1;
  // Whether a JSON array of messages is a batch, each message served in order and the
  // answers sent together in one array once all are in. Otherwise an array is one
  // invalid request.
  bool batches = false;
};

// Serves until the input ends or a notification stops it (a batch is served to its end
// first). Texts that are not messages are answered with their error. At the end of input
// every request read is answered before it returns; when a notification stops it, every
// request still pending is cancelled first (its interrupts run), so that nothing runs on.
// This side's requests still waiting are forgotten. Returns the handshake's failure.
std::optional<std::string> serve(Connection& connection, const Service& service, ThreadPool& pool);

// The answer to one request as the message to send: the service's result or error
// response, an exception (running out of memory included) as an internal error.
MessageText response_to(const Message& request, const Service& service);

// The response message of one answer, as `result_response` or `error_response` print.
MessageText response_text(const Json& id, Response answer);

// A message value as the text to send.
MessageText message_text(const Json& message);

}  // namespace zymc::rpc
