// The editor's side of a language server session with the real binary: `zymc lsp` over
// two pipes, Content-Length frames both ways, and every message the server sends kept in
// arrival order, so that a test can wait for one and look at what came before it.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"

namespace zymc::e2e {

// How the server process is run: where its standard error goes (nowhere by default), and
// whether as the unprivileged user 65534 (through setpriv), for file permissions to count
// when the tests run as root.
struct LspOptions {
  std::string error_file;
  bool as_nobody = false;
};

class LspProcess {
 public:
  explicit LspProcess(const LspOptions& options = {}) {
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const int err = options.error_file.empty()
                          ? ::open("/dev/null", O_WRONLY)
                          : ::open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      for (int fd : {in[0], in[1], out[0], out[1], err}) ::close(fd);
      if (options.as_nobody) {
        ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", ZYMC_BINARY, "lsp",
                 static_cast<char*>(nullptr));
      } else {
        ::execl(ZYMC_BINARY, ZYMC_BINARY, "lsp", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_server_ = in[1];
    from_server_ = out[0];
    ::signal(SIGPIPE, SIG_IGN);
    reader_ = std::thread([this] { read_all(); });
  }

  ~LspProcess() {
    close_input();
    wait_exit();
    if (reader_.joinable()) reader_.join();
    ::close(from_server_);
  }

  void send(const Json& message) {
    const std::string body = json::dump(message, false);
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::lock_guard lock(write_mutex_);
    std::size_t done = 0;
    while (to_server_ >= 0 && done < frame.size()) {
      const ssize_t n = ::write(to_server_, frame.data() + done, frame.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }

  void request(int id, const std::string& method, const Json& params) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void notify(const std::string& method, const Json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }

  // initialize with one workspace folder, then initialized.
  void start(const std::string& folder_uri) { start(std::vector<std::string>{folder_uri}); }

  // initialize with these workspace folders, then initialized; the answer to initialize.
  // With `watching`, it returns once the server has set up its watch of the folders (it
  // logs "ZYMC LSP initialized" as the last step of initialized).
  Json start(const std::vector<std::string>& folder_uris, bool watching = false) {
    Json folders = Json::array();
    for (const std::string& uri : folder_uris) folders.push_back({{"uri", uri}, {"name", "w"}});
    request(0, "initialize", {{"workspaceFolders", folders}});
    Json answer = wait_answer(0);
    notify("initialized", Json::object());
    if (watching) {
      wait_for([](const Json& m) {
        return m.value("method", "") == "window/logMessage" &&
               m["params"].value("message", "").starts_with("ZYMC LSP initialized");
      });
    }
    return answer;
  }

  // Sends a request under the next id of its own (from 1,000,000 on) and waits for its
  // answer.
  Json call(const std::string& method, const Json& params) {
    const int id = ++last_call_id_;
    request(id, method, params);
    return wait_answer(id);
  }

  // Waits for the first message that satisfies `match`; its index in `messages()`.
  std::size_t wait_for(const std::function<bool(const Json&)>& match) {
    std::unique_lock lock(mutex_);
    std::size_t seen = 0;
    for (;;) {
      for (; seen < messages_.size(); ++seen) {
        if (match(messages_[seen])) return seen;
      }
      if (ended_) {
        ADD_FAILURE() << "the server ended before the awaited message";
        return messages_.size();
      }
      changed_.wait(lock);
    }
  }

  // The answer to the request `id`.
  Json wait_answer(int id) {
    const std::size_t at = wait_for([id](const Json& m) { return is_answer(m, id); });
    return message(at);
  }

  static bool is_answer(const Json& m, int id) {
    return !m.contains("method") && m.contains("id") && m["id"].is_number_integer() && m["id"].get<int>() == id;
  }

  Json message(std::size_t at) {
    std::lock_guard lock(mutex_);
    return at < messages_.size() ? messages_[at] : Json();
  }

  std::vector<Json> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

  void close_input() {
    std::lock_guard lock(write_mutex_);
    if (to_server_ >= 0) ::close(to_server_);
    to_server_ = -1;
  }

  // The exit status once the process has ended and all it wrote has been read (-1 when it
  // did not end normally).
  int wait_exit() {
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
    return status_;
  }

 private:
  void read_all() {
    std::string buffer;
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(from_server_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
      for (;;) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) break;
        const std::size_t length = std::stoul(buffer.substr(buffer.find(':') + 1, end));
        if (buffer.size() < end + 4 + length) break;
        Json m = Json::parse(buffer.substr(end + 4, length));
        buffer.erase(0, end + 4 + length);
        if (m.contains("method") && m.contains("id")) {  // a request of the server: answered
          send({{"jsonrpc", "2.0"}, {"id", m["id"]}, {"result", nullptr}});
        }
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(m));
        changed_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int to_server_ = -1;
  int from_server_ = -1;
  int status_ = -1;
  int last_call_id_ = 1000000;
  std::thread reader_;
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> messages_;
  bool ended_ = false;
};

}  // namespace zymc::e2e
