#include "rpc/serve.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace zymc::rpc {

namespace {

// Counts the requests handed to the pool, so that the reading thread can wait for a free
// place, for every one of them to be answered, and the end of the service for them too.
class InFlight {
 public:
  explicit InFlight(std::size_t bound) : bound_(bound) {}

  void add() {
    std::unique_lock lock(mutex_);
    if (bound_ > 0) changed_.wait(lock, [&] { return count_ < bound_; });
    ++count_;
  }
  void done() {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  const std::size_t bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

void log_skipped(const SkippedFrame& skipped) {
  const std::string line = "[rpc] Skipped a frame: " + skipped.reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The answers of one batch, sent together as one array once the last one is in.
class BatchAnswer {
 public:
  BatchAnswer(Connection& connection, std::size_t answers)
      : connection_(connection), texts_(answers), left_(answers) {}

  void put(std::size_t slot, const Json& answer) {
    texts_[slot] = json::dump(answer, false);
    if (left_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::string text = "[";
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      if (i > 0) text += ',';
      text += texts_[i];
    }
    text += ']';
    connection_.send_text(text);
  }

 private:
  Connection& connection_;
  std::vector<std::string> texts_;
  std::atomic<std::size_t> left_;
};

// Takes the answer of one message.
using Reply = std::function<void(const Json& answer)>;

class Loop {
 public:
  Loop(Connection& connection, const Service& service, ThreadPool& pool)
      : connection_(connection), service_(service), pool_(pool), in_flight_(service.max_in_progress) {}

  // Serves one received text: one message, or a batch.
  Flow serve_text(const std::string& text) {
    Received received;
    if (service_.batches) {
      received = read_messages(text);
    } else {
      received.items.push_back(read_message(text));
    }
    if (!received.batch) {
      return serve_one(received.items.front(), [this](const Json& answer) { connection_.send(answer); });
    }
    std::size_t answers = 0;
    for (const Incoming& incoming : received.items) {
      if (answered(incoming)) ++answers;
    }
    auto batch = answers > 0 ? std::make_shared<BatchAnswer>(connection_, answers) : nullptr;
    std::size_t slot = 0;
    Flow flow = Flow::Go;
    for (Incoming& incoming : received.items) {
      Reply reply;
      if (answered(incoming)) reply = [batch, s = slot++](const Json& answer) { batch->put(s, answer); };
      if (serve_one(incoming, reply) == Flow::Stop) flow = Flow::Stop;
    }
    return flow;
  }

  // Waits until every request handed to the pool has been answered.
  void settle() { in_flight_.wait(); }

 private:
  // Whether a received item gets an answer: an error, or a request.
  static bool answered(const Incoming& incoming) {
    const auto* message = std::get_if<Message>(&incoming);
    return message == nullptr || message->kind == MessageKind::Request;
  }

  Flow serve_one(Incoming& incoming, const Reply& reply) {
    if (auto* error = std::get_if<Json>(&incoming)) {
      reply(*error);
      return Flow::Go;
    }
    auto& message = std::get<Message>(incoming);
    if (message.kind == MessageKind::Response) {
      connection_.resolve(message);
      return Flow::Go;
    }
    if (message.kind == MessageKind::Notification) {
      if (!service_.notified) return Flow::Go;
      return service_.notified(message, settle_);
    }
    if (service_.answer_at_once) {
      if (std::optional<Response> now = service_.answer_at_once(message)) {
        reply(response_message(message.id, std::move(*now)));
        return Flow::Go;
      }
    }
    in_flight_.add();
    auto job = [this, reply, request = std::move(message)] {
      struct Done {
        InFlight& in_flight;
        ~Done() { in_flight.done(); }
      } done{in_flight_};
      reply(response_to(request, service_));
    };
    // A pool that takes no more jobs leaves the request to this thread.
    if (!pool_.submit(job)) job();
    return Flow::Go;
  }

  Connection& connection_;
  const Service& service_;
  ThreadPool& pool_;
  InFlight in_flight_;
  const std::function<void()> settle_ = [this] { settle(); };
};

}  // namespace

Json response_message(const Json& id, Response answer) {
  if (auto* error = std::get_if<RpcError>(&answer)) return error_response(id, *error);
  return result_response(id, std::move(std::get<Json>(answer)));
}

Json response_to(const Message& request, const Service& service) {
  try {
    return response_message(request.id, service.answer(request));
  } catch (const std::bad_alloc&) {
    return error_response(request.id, {kInternalError, "internal error: out of memory"});
  } catch (const std::exception& e) {
    return error_response(request.id, {kInternalError, std::string("internal error: ") + e.what()});
  }
}

std::optional<std::string> serve(Connection& connection, const Service& service, ThreadPool& pool) {
  if (service.handshake) {
    if (auto failure = service.handshake(connection)) {
      connection.close();
      return failure;
    }
  }
  Loop loop(connection, service, pool);
  while (std::optional<FrameRead> read = connection.receive()) {
    if (const auto* skipped = std::get_if<SkippedFrame>(&*read)) {
      service.skipped ? service.skipped(*skipped) : log_skipped(*skipped);
      continue;
    }
    if (loop.serve_text(std::get<std::string>(*read)) == Flow::Stop) break;
  }
  // Requests waiting for the peer can no longer be answered; the requests received are.
  connection.close();
  loop.settle();
  return std::nullopt;
}

}  // namespace zymc::rpc
