// The index dump: the header of a context's workspace, its file list (capped) and its
// loaded objects, optionally narrowed to a namespace and a kind, as a keyset page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "ops/index_context.hpp"

namespace zymc::ops {

// The objects that pass both filters (each compared with ASCII case folding), in load
// order, each paired with its global id.
std::vector<std::pair<std::string, Json>> filter_objects_by_namespace_kind(const std::vector<Json>& objects,
                                                                           const std::optional<std::string>& ns,
                                                                           const std::optional<std::string>& kind);

Json dump_index(const IndexContext& ctx, const std::optional<std::string>& ns, const std::optional<std::string>& kind,
                std::optional<std::uint32_t> limit, const std::optional<std::string>& cursor);

}  // namespace zymc::ops
