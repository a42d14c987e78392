// A language server without a transport, for the tests: a client that records what the
// server sends, and a scratch folder for the client's workspace folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lsp/client.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"
#include "support/temp_dir.hpp"

namespace zymc::lsp {

class RecordingClient final : public Client {
 public:
  struct Sent {
    std::string method;
    Json params;
  };

  void notify(std::string_view method, Json params) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::string(method), std::move(params)});
  }
  void request(std::string_view method, Json params, std::function<void(const ClientAnswer&)> on_answer) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({std::string(method), std::move(params)});
    answers_.push_back(std::move(on_answer));
  }

  // Everything sent so far, and forgets it.
  std::vector<Sent> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(sent_, {});
  }

  // The diagnostics published last for the URI, or null when none were.
  Json last_diagnostics(const std::string& uri) const {
    std::lock_guard lock(mutex_);
    for (auto it = sent_.rbegin(); it != sent_.rend(); ++it) {
      if (it->method == "textDocument/publishDiagnostics" && it->params["uri"] == uri) {
        return it->params["diagnostics"];
      }
    }
    return nullptr;
  }

  // The codes of the diagnostics published last for the URI.
  std::vector<std::string> last_codes(const std::string& uri) const {
    std::vector<std::string> codes;
    for (const Json& d : last_diagnostics(uri)) codes.push_back(d["code"].get<std::string>());
    return codes;
  }

  // The messages of the window/logMessage notifications sent.
  std::vector<std::string> log_messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Sent& s : sent_) {
      if (s.method == "window/logMessage") out.push_back(s.params["message"].get<std::string>());
    }
    return out;
  }

  std::vector<std::function<void(const ClientAnswer&)>> answers_;

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

class LspTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    client_ = std::make_shared<RecordingClient>();
    auto database = db::open_index_db();
    ASSERT_TRUE(database.ok());
    server_ = std::make_shared<LspServer>(client_, std::move(database).value());
  }

  std::string uri(const std::string& rel = "") const { return path_to_file_uri(path(rel)).value(); }

  // The scratch folder as the client's one workspace folder.
  Json folders_params() const {
    Json folder = Json::object();
    folder["uri"] = uri();
    folder["name"] = "scratch";
    Json params = Json::object();
    params["workspaceFolders"] = Json::array({folder});
    return params;
  }

  static Json document_params(const std::string& uri, const std::string* text = nullptr) {
    Json document = Json::object();
    document["uri"] = uri;
    if (text != nullptr) {
      document["languageId"] = "markdown";
      document["version"] = 1;
      document["text"] = *text;
    }
    Json params = Json::object();
    params["textDocument"] = std::move(document);
    return params;
  }

  std::shared_ptr<RecordingClient> client_;
  std::shared_ptr<LspServer> server_;
};

}  // namespace zymc::lsp
