// The two result envelopes that every workspace tool and resource answers with, and the
// texts of the error codes in them.
#pragma once

#include <string>
#include <string_view>

#include "json/json.hpp"
#include "ops/error.hpp"

namespace zymc::mcp {

// The text that an envelope writes for a code ("out-of-root", "not-found", ...).
std::string_view error_code_text(ops::ErrorCode code);

// A map result keeps its keys and gets "success": true as its last key (or set to true in
// place when it already has "success"); any other value becomes
// {"success": true, "result": value}.
Json success_envelope(Json result);

// {"success": false, "error": {"code": <code text>, "message": message}}; an "ambiguous"
// error also lists its "candidates" after the message.
Json error_envelope(const ops::Error& error);
Json error_envelope(ops::ErrorCode code, std::string message);

}  // namespace zymc::mcp
