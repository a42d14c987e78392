// The four read-only resources of the MCP server: the guide, the first page of a
// workspace's node stream, one object's card and a workspace's diagnostics.
#pragma once

#include <string>
#include <string_view>

#include "json/json.hpp"
#include "ops/settings.hpp"

namespace zymc::mcp {

// The most characters (Unicode scalar values) an object id of the object resource may have.
inline constexpr std::size_t kMaxResourceIdLength = 4096;

// {"resources": [the four descriptors]}
Json list_resources();

// {"contents": [{"uri", "mimeType", "text"}]}; failures are error envelopes in the text.
Json read_resource(const std::string& uri, const ops::ServeSettings& settings);

// Decodes "%XY" escapes (two hexadecimal digits); everything else is kept, and invalid
// UTF-8 in the result becomes U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace zymc::mcp
