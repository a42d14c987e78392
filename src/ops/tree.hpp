// The tree page: one flat node per object (documents and text blocks left out), with its
// level and parent reference, in global-id order and paged with a keyset cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace zymc::ops {

// `limit` is at least 1; callers work it out from the tool argument.
Json get_tree(const std::vector<Json>& objects, const std::optional<std::string>& ns, std::uint64_t limit,
              const std::optional<std::string>& cursor);

}  // namespace zymc::ops
