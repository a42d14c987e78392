// The answer of a tool call and the frame every workspace tool runs in: the path argument
// turned into a freshly loaded index context, and the operation's envelope turned into the
// tool result.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <variant>

#include "json/json.hpp"
#include "ops/index_context.hpp"

namespace zymc::mcp {

// {"content": [{"type": "text", "text": text}], "isError": is_error}
Json text_tool_result(std::string text, bool is_error);

// The envelope as compact JSON in a tool result; "isError" is true unless the envelope
// says "success": true.
Json envelope_to_tool_result(const Json& envelope);

// The context of `path` (trimmed of white space) under the server's settings, or the
// finished error result: the fixed "path must not be empty" envelope, or the envelope of
// the failed load.
std::variant<ops::IndexContext, Json> open_tool_context(std::string_view path, const ops::ServeSettings& settings);

// {"success": false, "error": {"code": "internal-error", "message": "internal error: " + what}}
Json internal_error_envelope(std::string_view what);

// Runs a workspace tool: opens the context of `path`, calls `operation` with it for the
// envelope, and releases the context before the result leaves.
template <typename Operation>
Json with_tool_context(std::string_view path, const ops::ServeSettings& settings, Operation&& operation) {
  auto opened = open_tool_context(path, settings);
  if (auto* failed = std::get_if<Json>(&opened)) return std::move(*failed);
  Json result;
  try {
    ops::IndexContext context = std::move(std::get<ops::IndexContext>(opened));
    result = envelope_to_tool_result(operation(context));
  } catch (const std::exception& e) {
    // An operation that fails unexpectedly still answers inside the tool result.
    result = envelope_to_tool_result(internal_error_envelope(e.what()));
  }
  return result;
}

}  // namespace zymc::mcp
