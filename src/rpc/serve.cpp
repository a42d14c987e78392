#include "rpc/serve.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "rpc/cancellation.hpp"

namespace zymc::rpc {

namespace {

void log_skipped(const SkippedFrame& skipped) {
  const std::string line = "[rpc] Skipped a frame: " + skipped.reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The answers of one batch, sent together as one array once the last one is in.
class BatchAnswer {
 public:
  BatchAnswer(Connection& connection, std::size_t answers)
      : connection_(connection), texts_(answers), left_(answers) {}

  void put(std::size_t slot, MessageText&& answer) {
    texts_[slot] = std::string(answer.body());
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
using Reply = std::function<void(MessageText&& answer)>;

MessageText cancelled_response(const Json& id) {
  return message_text(error_response(id, {kRequestCancelled, "Request cancelled"}));
}

// The answer of some work as the message to send: an exception (running out of memory
// included) as an internal error.
MessageText answer_of(const Json& id, const std::function<Response()>& work) {
  try {
    return response_text(id, work());
  } catch (const std::bad_alloc&) {
    return message_text(error_response(id, {kInternalError, "internal error: out of memory"}));
  } catch (const std::exception& e) {
    return message_text(error_response(id, {kInternalError, std::string("internal error: ") + e.what()}));
  }
}

// One request handed to the pool, from its reading to its answer.
struct Pending {
  Json id;
  Reply reply;
  std::function<Response()> work;
  std::size_t lane = 0;
  bool started = false;  // guarded by the loop's mutex
  Cancellation cancellation;
};

// The requests handed to the pool, by lane: each lane runs at most its bound at once and
// keeps the rest in order; every pending request can be found by its id to be cancelled.
class Requests {
 public:
  Requests(ThreadPool& pool, std::size_t bound, std::size_t long_bound) : pool_(pool) {
    lanes_[0].bound = bound;
    lanes_[1].bound = long_bound;
  }

  void add(std::shared_ptr<Pending> pending) {
    {
      std::lock_guard lock(mutex_);
      ++outstanding_;
      by_id_.emplace(key_of(pending->id), pending);
      Lane& lane = lanes_[pending->lane];
      if (lane.bound > 0 && lane.running >= lane.bound) {
        lane.waiting.push_back(std::move(pending));
        return;
      }
      ++lane.running;
      pending->started = true;
    }
    start(std::move(pending));
  }

  // Cancels the pending requests with the id: those not started are answered at once.
  void cancel(const Json& id) {
    std::vector<std::shared_ptr<Pending>> dropped;
    {
      std::lock_guard lock(mutex_);
      auto [from, to] = by_id_.equal_range(key_of(id));
      std::vector<std::shared_ptr<Pending>> found;
      for (auto it = from; it != to; ++it) found.push_back(it->second);
      for (auto& pending : found) cancel_locked(pending, dropped);
    }
    answer_dropped(dropped);
  }

  // Cancels every pending request.
  void cancel_all() {
    std::vector<std::shared_ptr<Pending>> dropped;
    {
      std::lock_guard lock(mutex_);
      std::vector<std::shared_ptr<Pending>> found;
      for (auto& [key, pending] : by_id_) found.push_back(pending);
      for (auto& pending : found) cancel_locked(pending, dropped);
    }
    answer_dropped(dropped);
  }

  // Waits until every request handed over has been answered.
  void wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return outstanding_ == 0; });
  }

 private:
  struct Lane {
    std::size_t bound = 0;
    std::size_t running = 0;
    std::deque<std::shared_ptr<Pending>> waiting;
  };

  static std::string key_of(const Json& id) { return json::dump(id, false); }

  void cancel_locked(const std::shared_ptr<Pending>& pending, std::vector<std::shared_ptr<Pending>>& dropped) {
    pending->cancellation.cancel();
    if (pending->started) return;
    auto& waiting = lanes_[pending->lane].waiting;
    waiting.erase(std::find(waiting.begin(), waiting.end(), pending));
    forget_locked(pending);
    dropped.push_back(pending);
  }

  void answer_dropped(const std::vector<std::shared_ptr<Pending>>& dropped) {
    for (const auto& pending : dropped) pending->reply(cancelled_response(pending->id));
    if (dropped.empty()) return;
    std::lock_guard lock(mutex_);
    outstanding_ -= dropped.size();
    idle_.notify_all();
  }

  void forget_locked(const std::shared_ptr<Pending>& pending) {
    auto [from, to] = by_id_.equal_range(key_of(pending->id));
    for (auto it = from; it != to; ++it) {
      if (it->second == pending) {
        by_id_.erase(it);
        return;
      }
    }
  }

  void start(std::shared_ptr<Pending> pending) {
    auto job = [this, pending] { run(pending); };
    // A pool that takes no more jobs leaves the request to this thread.
    if (!pool_.submit(job)) job();
  }

  void run(const std::shared_ptr<Pending>& pending) {
    MessageText answer;
    {
      CurrentRequest current(pending->cancellation);
      if (!pending->cancellation.cancelled()) answer = answer_of(pending->id, pending->work);
    }
    pending->work = nullptr;  // what the work held goes before the answer is sent
    if (pending->cancellation.cancelled()) answer = cancelled_response(pending->id);
    pending->reply(std::move(answer));
    std::shared_ptr<Pending> next;
    {
      std::lock_guard lock(mutex_);
      forget_locked(pending);
      Lane& lane = lanes_[pending->lane];
      --lane.running;
      if (!lane.waiting.empty()) {
        next = std::move(lane.waiting.front());
        lane.waiting.pop_front();
        next->started = true;
        ++lane.running;
      }
      --outstanding_;
      idle_.notify_all();
    }
    if (next) start(std::move(next));
  }

  ThreadPool& pool_;
  std::mutex mutex_;
  std::condition_variable idle_;
  Lane lanes_[2];
  std::multimap<std::string, std::shared_ptr<Pending>> by_id_;
  std::size_t outstanding_ = 0;
};

class Loop {
 public:
  Loop(Connection& connection, const Service& service, ThreadPool& pool)
      : connection_(connection),
        service_(service),
        requests_(pool, service.max_in_progress, service.max_long_in_progress) {}

  // Serves one received text: one message, or a batch.
  Flow serve_text(const std::string& text) {
    Received received;
    if (service_.batches) {
      received = read_messages(text);
    } else {
      received.items.push_back(read_message(text));
    }
    if (!received.batch) {
      return serve_one(received.items.front(), [this](MessageText&& answer) { connection_.send(std::move(answer)); });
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
      if (answered(incoming)) reply = [batch, s = slot++](MessageText&& answer) { batch->put(s, std::move(answer)); };
      if (serve_one(incoming, reply) == Flow::Stop) flow = Flow::Stop;
    }
    return flow;
  }

  // Waits until every request handed to the pool has been answered.
  void settle() { requests_.wait(); }

  // Cancels every request still pending.
  void cancel_all() { requests_.cancel_all(); }

 private:
  // Whether a received item gets an answer: an error, or a request.
  static bool answered(const Incoming& incoming) {
    const auto* message = std::get_if<Message>(&incoming);
    return message == nullptr || message->kind == MessageKind::Request;
  }

  Flow serve_one(Incoming& incoming, const Reply& reply) {
    if (auto* error = std::get_if<Json>(&incoming)) {
      reply(message_text(*error));
      return Flow::Go;
    }
    auto& message = std::get<Message>(incoming);
    if (message.kind == MessageKind::Response) {
      connection_.resolve(message);
      return Flow::Go;
    }
    if (message.kind == MessageKind::Notification) {
      if (service_.cancels) {
        if (std::optional<Json> id = service_.cancels(message)) {
          requests_.cancel(*id);
          return Flow::Go;
        }
      }
      if (!service_.notified) return Flow::Go;
      return service_.notified(message, settle_);
    }
    if (service_.answer_at_once) {
      if (std::optional<Response> now = service_.answer_at_once(message)) {
        reply(response_text(message.id, std::move(*now)));
        return Flow::Go;
      }
    }
    auto pending = std::make_shared<Pending>();
    pending->id = message.id;
    pending->reply = reply;
    pending->lane = service_.runs_long && service_.runs_long(message) ? 1 : 0;
    if (service_.prepare) {
      pending->work = service_.prepare(message);
    } else {
      pending->work = [this, request = std::move(message)] { return service_.answer(request); };
    }
    requests_.add(std::move(pending));
    return Flow::Go;
  }

  Connection& connection_;
  const Service& service_;
  Requests requests_;
  const std::function<void()> settle_ = [this] { settle(); };
};

}  // namespace

MessageText message_text(const Json& message) {
  MessageText text;
  json::dump_to(text.text(), message, false);
  return text;
}

MessageText response_text(const Json& id, Response answer) {
  if (auto* error = std::get_if<RpcError>(&answer)) return message_text(error_response(id, *error));
  if (auto* value = std::get_if<Json>(&answer)) return message_text(result_response(id, std::move(*value)));
  // Written as result_response prints: {"jsonrpc", "id", "result"}. Such results may be
  // many megabytes, one answer after the other: their texts reuse one buffer.
  MessageText text = MessageText::reusing_buffer();
  json::TextOut out(text.text());
  out += R"({"jsonrpc":"2.0","id":)";
  json::write_compact(out, id);
  out += R"(,"result":)";
  std::get<ResultText>(answer).write(out);
  out.push_back('}');
  out.finish();
  return text;
}

MessageText response_to(const Message& request, const Service& service) {
  return answer_of(request.id, [&] { return service.answer(request); });
}

std::optional<std::string> serve(Connection& connection, const Service& service, ThreadPool& pool) {
  if (service.handshake) {
    if (auto failure = service.handshake(connection)) {
      connection.close();
      return failure;
    }
  }
  Loop loop(connection, service, pool);
  bool stopped = false;
  while (std::optional<FrameRead> read = connection.receive()) {
    if (const auto* skipped = std::get_if<SkippedFrame>(&*read)) {
      service.skipped ? service.skipped(*skipped) : log_skipped(*skipped);
      continue;
    }
    if (loop.serve_text(std::get<std::string>(*read)) == Flow::Stop) {
      stopped = true;
      break;
    }
  }
  // Requests waiting for the peer can no longer be answered; the requests received are,
  // unless the service was stopped: then nothing runs on.
  connection.close();
  if (stopped) loop.cancel_all();
  loop.settle();
  return std::nullopt;
}

}  // namespace zymc::rpc
