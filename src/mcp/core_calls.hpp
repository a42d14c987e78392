// The operations that both a tool and a resource call, over an open index context, as
// envelopes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "ops/index_context.hpp"

namespace zymc::mcp {

// A page of the node stream: `limit` as the caller gave it (200 when absent).
Json tree_page(const ops::IndexContext& context, const std::optional<std::string>& ns,
               std::optional<std::uint32_t> limit,
               const std::optional<std::string>& cursor);

// The card of the object or field that `ref` names (trimmed, one "#" dropped).
Json describe_in_context(const ops::IndexContext& context, const std::string& ref);

// The validation report of the whole workspace, or of one file.
Json validate_in_context(const ops::IndexContext& context, const std::optional<std::string>& file);

}  // namespace zymc::mcp
