// Error codes carried by error envelopes.
#pragma once

#include <cstdint>
#include <string_view>

namespace zymc::refs {

enum class ErrorCode : std::uint8_t {
  OutOfRoot = 0,
  NotResolved = 1,
  NotReadOnly = 2,
  InvalidArgument = 3,
  NotFound = 4,
  NoPath = 5,
  ReparseBoundExceeded = 6,
  Ambiguous = 7,
  InternalError = 8,
};

// The text that an envelope writes for a code ("out-of-root", "not-found", ...).
std::string_view error_code_text(ErrorCode code);

}  // namespace zymc::refs
