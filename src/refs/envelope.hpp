// The two result envelopes that every operation and graph tool answers with.
#pragma once

#include <string>
#include <string_view>

#include "json/json.hpp"
#include "refs/error.hpp"

namespace zymc::refs {

// A map result keeps its keys and gets "success": true as its last key (or set to true in
// place when it already has "success"); any other value becomes
// {"success": true, "result": value}.
Json success_envelope(Json result);

// {"success": false, "error": {"code": <code text>, "message": message}}.
Json error_envelope(ErrorCode code, std::string message);

// The same envelope for a constant message.
Json static_error_envelope(ErrorCode code, std::string_view message);

}  // namespace zymc::refs
