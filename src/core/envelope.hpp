// The two result envelopes that every core operation and graph tool answers with.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "json/json.hpp"

namespace zymc::core {

// A map result keeps its keys and gets "success": true as its last key (or set to true in
// place when it already has "success"); any other value becomes
// {"success": true, "result": value}.
Json success_envelope(Json result);

// {"success": false, "error": {"code": <code text>, "message": message}}.
Json error_envelope(ErrorCode code, std::string message);

// The same envelope for a constant message.
Json static_error_envelope(ErrorCode code, std::string_view message);

}  // namespace zymc::core
