// The operations that both a tool and a resource call, over an open index context, as
// envelopes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "ops/index_context.hpp"

namespace zymc::mcp {

// A page of the node stream: `page_size` from 1 to 1000.
Json tree_page(const ops::IndexContext& context, const std::optional<std::string>& ns, std::uint64_t page_size,
               const std::optional<std::string>& cursor);

// The card of the object or field that `ref` names (trimmed, one "#" dropped).
Json describe_in_context(const ops::IndexContext& context, const std::string& ref);

// The validation report of the whole workspace, or of one file.
Json validate_in_context(const ops::IndexContext& context, const std::optional<std::string>& file);

}  // namespace zymc::mcp
