/*
 * Wraps results and errors in JSON objects that a client can tell apart by their "success" key. A
 * result goes through success_envelope, which extends an object in place and nests anything else
 * under "result". An error goes through error_envelope, which gets its stable code text from
 * error_code_text and adds candidates for ambiguous errors. Keys are assigned in the order in
 * which they are to appear, so moving an assignment changes the output.
 */
#include "mcp/envelope.hpp"

#include <utility>

namespace zymc::mcp {

// The texts are part of what clients read, so changing one changes the protocol. The returned
// views point at string literals and stay valid for the life of the program.
std::string_view error_code_text(ops::ErrorCode code) {
  using ops::ErrorCode;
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
  // Reached only when `code` holds a value without a case above, for example one cast from an
  // integer. It is then reported as an internal error, so the function has a text for every input.
  return "internal-error";
}

// The result is taken by value so that a caller can move a large one in. For example, {"count": 2}
// becomes {"count": 2, "success": true}, while [1, 2] becomes {"success": true, "result": [1, 2]}.
Json success_envelope(Json result) {
  if (result.is_object()) {
    // Assigning through operator[] keeps an existing key in its place and appends a new
    // one at the end, which is exactly the order the envelope needs.
    result["success"] = true;
    return result;
  }
  // Arrays, scalars and null cannot carry a key of their own, so they are nested. A null result is
  // still a success and shows up as "result": null.
  Json envelope = Json::object();
  envelope["success"] = true;
  envelope["result"] = std::move(result);
  return envelope;
}

// The body is finished before the outer object is built, because it is moved in last and could not
// be extended through `body` afterwards.
Json error_envelope(const ops::Error& error) {
  Json body = Json::object();
  body["code"] = std::string(error_code_text(error.code));
  body["message"] = error.message;
  // The key depends on the code and not on the list: an ambiguous error without candidates still
  // gets an empty array, and candidates attached to another code are not written.
  if (error.code == ops::ErrorCode::Ambiguous) {
    Json candidates = Json::array();
    for (const std::string& c : error.candidates) candidates.push_back(c);
    body["candidates"] = std::move(candidates);
  }
  Json envelope = Json::object();
  envelope["success"] = false;
  envelope["error"] = std::move(body);
  return envelope;
}

// A shortcut for errors that consist of a code and a message. Candidates cannot be passed this
// way, so an ambiguous error that should list them needs the other overload.
Json error_envelope(ops::ErrorCode code, std::string message) {
  return error_envelope(ops::Error{code, std::move(message)});
}

}  // namespace zymc::mcp
