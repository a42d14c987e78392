// Object search: objects whose id or label contains a text, ignoring case, as short cards
// in global-id order, paged with a keyset cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "ops/index_context.hpp"

namespace zymc::ops {

Json search_objects(const IndexContext& ctx, std::string_view query, const std::optional<std::string>& ns,
                    std::optional<std::uint32_t> limit, const std::optional<std::string>& cursor);

}  // namespace zymc::ops
