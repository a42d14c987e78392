#include "refs/envelope.hpp"

#include <utility>

namespace zymc::refs {

Json success_envelope(Json result) {
  if (result.is_object()) {
    // Assigning through operator[] keeps an existing key in its place and appends a new
    // one at the end, which is exactly the order the envelope needs.
    result["success"] = true;
    return result;
  }
  Json envelope = Json::object();
  envelope["success"] = true;
  envelope["result"] = std::move(result);
  return envelope;
}

Json error_envelope(ErrorCode code, std::string message) {
  Json error = Json::object();
  error["code"] = std::string(error_code_text(code));
  error["message"] = std::move(message);
  Json envelope = Json::object();
  envelope["success"] = false;
  envelope["error"] = std::move(error);
  return envelope;
}

Json static_error_envelope(ErrorCode code, std::string_view message) {
  return error_envelope(code, std::string(message));
}

}  // namespace zymc::refs
