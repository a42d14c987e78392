// Reverse references: the objects that hold at least one reference resolving to a given
// object, one entry per referring object, as a keyset page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "ops/error.hpp"
#include "refs/pages.hpp"

namespace zymc::ops {

// An object that refers to the target.
struct Referrer {
  std::string file;
  std::int64_t line = 0;
  std::string id;
  std::string kind;
};

struct ReferencePage {
  refs::CursorPage<Referrer> referrers;
  std::uint64_t count = 0;  // every referring object, before the cursor and the limit
};

// `limit` as the caller gave it: 200 when absent, 1 to 1000.
Outcome<ReferencePage> find_references(std::span<const Json> objects, std::string_view id,
                                       std::optional<std::uint32_t> limit,
                                       const std::optional<std::string>& cursor);

}  // namespace zymc::ops
