// The typed errors of the operations: what went wrong (an ErrorCode), the message that
// says it, and for a path that names several workspaces the ones it could mean. Every
// operation that can fail returns an Outcome: its typed result or such an error.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zymc::ops {

enum class ErrorCode : std::uint8_t {
  OutOfRoot,
  NotResolved,
  NotReadOnly,
  InvalidArgument,
  NotFound,
  NoPath,
  ReparseBoundExceeded,
  Ambiguous,
  InternalError,
};

struct Error {
  Error(ErrorCode code, std::string message, std::vector<std::string> candidates = {})
      : code(code), message(std::move(message)), candidates(std::move(candidates)) {}

  ErrorCode code;
  std::string message;
  std::vector<std::string> candidates;  // Ambiguous only: the paths to call again with
};

// Either the result T of an operation or the Error that stopped it.
template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Outcome(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace zymc::ops
