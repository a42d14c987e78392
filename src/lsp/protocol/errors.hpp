// The errors a request answers with instead of a result: thrown by the reading of its
// params or by the feature, answered by the session with their code and message.
#pragma once

#include <stdexcept>
#include <string>

#include "rpc/message.hpp"

namespace zymc::lsp::protocol {

// The protocol's error for a request that was understood and cannot be carried out.
inline constexpr int kRequestFailed = -32803;

class RequestError : public std::runtime_error {
 public:
  RequestError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Parameters a request cannot be answered from.
class InvalidParams : public RequestError {
 public:
  explicit InvalidParams(const std::string& message) : RequestError(rpc::kInvalidParams, message) {}
};

// A request that was understood and cannot be carried out, and why.
class RequestFailed : public RequestError {
 public:
  explicit RequestFailed(const std::string& message) : RequestError(kRequestFailed, message) {}
};

}  // namespace zymc::lsp::protocol
