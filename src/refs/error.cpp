/*
 * Turns error codes into the fixed texts that error envelopes carry.
 */
#include "refs/error.hpp"

namespace zymc::refs {

std::string_view error_code_text(ErrorCode code) {
  switch (code) {
    case ErrorCode::OutOfRoot:
      return "out-of-root";
    case ErrorCode::NotResolved:
      return "not-resolved";
    case ErrorCode::NotReadOnly:
      return "not-read-only";
    case ErrorCode::InvalidArgument:
      return "invalid-argument";
    case ErrorCode::NotFound:
      return "not-found";
    case ErrorCode::NoPath:
      return "no-path";
    case ErrorCode::ReparseBoundExceeded:
      return "reparse-bound-exceeded";
    case ErrorCode::Ambiguous:
      return "ambiguous";
    case ErrorCode::InternalError:
      return "internal-error";
  }
  // A value outside the enumerators, such as a cast integer, matches no case and reads as an
  // internal error.
  return "internal-error";
}

}  // namespace zymc::refs
