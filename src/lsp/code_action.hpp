// The quick fix for broken references: a ZYMC001 diagnostic whose message suggests
// "Did you mean [[#ns:id]]?" becomes an action that writes the suggestion over its range.
#pragma once

#include "json/json.hpp"

namespace zymc::lsp {

// The CodeAction list for the diagnostics the request carries, or null when none has a
// suggestion. Reads nothing but the request.
Json code_action(const Json& params);

}  // namespace zymc::lsp
