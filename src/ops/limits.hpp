// Page sizes shared by the paged operations.
#pragma once

#include <cstdint>
#include <optional>

namespace zymc::ops {

inline constexpr std::uint64_t DEFAULT_PAGE_LIMIT = 200;
inline constexpr std::uint64_t MAX_PAGE_LIMIT = 1000;

// An absent limit gives the default, 0 gives 1, anything from the maximum up the maximum.
constexpr std::uint64_t effective_limit(std::optional<std::uint32_t> limit) {
  if (!limit) return DEFAULT_PAGE_LIMIT;
  if (*limit == 0) return 1;
  if (*limit >= MAX_PAGE_LIMIT) return MAX_PAGE_LIMIT;
  return *limit;
}

}  // namespace zymc::ops
