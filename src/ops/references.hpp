// Reverse references: the objects that hold at least one reference resolving to a given
// object, one entry per referring object, as a keyset page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace zymc::ops {

// `limit` is the effective page size (at least 1).
Json find_references(std::span<const Json> objects, std::string_view id, std::uint64_t limit,
                     const std::optional<std::string>& cursor);

}  // namespace zymc::ops
